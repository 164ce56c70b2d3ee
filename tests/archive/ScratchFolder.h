// A unique temporary folder for one test, removed with everything in it, and
// small file helpers that speak both the host and the engine's internal paths.
#pragma once

#include "platform/HostPaths.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TScratchFolder {
public:
    TScratchFolder() {
        static std::atomic<int> Counter{0};
        FHost = std::filesystem::temp_directory_path() /
                ("cumulor-model-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++));
        std::filesystem::remove_all(FHost);
        std::filesystem::create_directories(FHost);
    }
    ~TScratchFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(FHost, Ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Host() const { return FHost; }
    // The folder, or a name inside it, in the engine's "Z:\..." form.
    std::string Internal(const std::string& Relative = "") const {
        const std::string Base = *InternalPath(FHost.string());
        return Relative.empty() ? Base : Base + "\\" + Relative;
    }
    void WriteFile(const std::string& Relative, const std::string& Contents) const {
        const auto Path = FHost / Relative;
        std::filesystem::create_directories(Path.parent_path());
        std::ofstream(Path, std::ios::binary) << Contents;
    }
    std::string ReadFile(const std::string& Relative) const { return ReadHostFile(FHost / Relative); }

    static std::string ReadHostFile(const std::filesystem::path& Path) {
        std::ifstream In(Path, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path FHost;
};
