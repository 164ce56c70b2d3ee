// Test helpers: a unique temporary folder removed at the end of the test,
// running a shell command inside it, and reading or writing small files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TTempFolder {
public:
    TTempFolder() {
        std::random_device Random;
        FPath = std::filesystem::temp_directory_path() / ("cumulor-kit-" + std::to_string(Random()));
        std::filesystem::create_directories(FPath);
    }
    ~TTempFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }

    // Runs Command with this folder as current directory; gives the exit status.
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

    void Write(const std::string& Name, const std::string& Contents) const {
        std::filesystem::create_directories((FPath / Name).parent_path());
        std::ofstream(FPath / Name, std::ios::binary) << Contents;
    }
    std::string Read(const std::string& Name) const {
        std::ifstream File(FPath / Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(File), {});
    }
    bool Exists(const std::string& Name) const { return std::filesystem::exists(FPath / Name); }

private:
    std::filesystem::path FPath;
};
