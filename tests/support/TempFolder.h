// The one temporary folder of the tests: a fresh folder under the system's
// temporary folder, created exclusively (never a name guessed free) and
// removed with everything in it, folders a test made unreadable included.
// Names inside it come as host paths or in the engine's "Z:\..." form, and
// shell commands run with it as the current directory.
#pragma once

#include "platform/HostPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

class TTempFolder {
public:
    TTempFolder() {
        std::random_device Random;
        const auto Base = std::filesystem::temp_directory_path();
        do {
            FPath = Base / ("cumulor-test-" + std::to_string(Random()));
        } while (!std::filesystem::create_directory(FPath));
    }
    ~TTempFolder() {
        std::error_code Ignored;
        // Opened before it is entered, so that a locked folder is removed too.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, Ignored);
        for (auto It = std::filesystem::recursive_directory_iterator(FPath, Ignored);
             It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored)) {
            if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
                std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, Ignored);
            if (Ignored) break;
        }
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The host path of a name in the folder (the folder itself without one).
    std::string Host(const std::string& Name = "") const {
        return Name.empty() ? FPath.string() : (FPath / Name).string();
    }
    std::string operator/(const std::string& Name) const { return Host(Name); }
    // The same name in the engine's internal form.
    std::string Internal(const std::string& Name = "") const {
        const std::string Base = InternalPath(FPath.string()).value();
        return Name.empty() ? Base : Base + "\\" + Name;
    }

    // Writes a file, making its folders first.
    void Write(const std::string& Name, const std::string& Contents) const {
        std::filesystem::create_directories((FPath / Name).parent_path());
        std::ofstream(FPath / Name, std::ios::binary) << Contents;
    }
    std::string Read(const std::string& Name) const { return ReadHostFile(FPath / Name); }
    bool Exists(const std::string& Name) const { return std::filesystem::exists(FPath / Name); }

    // Runs Command with this folder as the current directory; gives the exit status.
    int Run(const std::string& Command) const {
        return std::system(("cd '" + FPath.string() + "' && " + Command).c_str());
    }
    // Runs Command here; gives its standard output.
    std::string Output(const std::string& Command) const {
        std::string Text;
        FILE* Pipe = popen(("cd '" + FPath.string() + "' && " + Command).c_str(), "r");
        if (!Pipe) return Text;
        char Buffer[4096];
        for (size_t Count; (Count = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Text.append(Buffer, Count);
        pclose(Pipe);
        return Text;
    }

    static std::string ReadHostFile(const std::filesystem::path& Path) {
        std::ifstream In(Path, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path FPath;
};
