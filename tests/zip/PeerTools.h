// Test helpers for running peer tools (Info-ZIP zip/unzip, 7zz, bsdtar,
// Python's zipfile) against files in a test's temporary folder, and for
// moving bytes between files and strings.
#pragma once

#include "platform/HostPaths.h"
#include "tests/support/PeerToolsSkip.h"
#include "tests/support/TempFolder.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace PeerTools {

// Whether peer programs run here: a test whose peers only check what the
// engine wrote keeps its own checks where they cannot run.
#ifdef _WIN32
inline constexpr bool kPeerToolsRun = false;
#else
inline constexpr bool kPeerToolsRun = true;
#endif

inline std::string ReadFile(const std::string& HostName) {
    std::ifstream In(HostName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& HostName, const std::string& Data) {
    std::ofstream Out(HostName, std::ios::binary | std::ios::trunc);
    Out.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

struct TRunResult {
    int ExitCode;
    std::string Output;
};

// Runs a shell command in Folder (standard error joined to the output).
inline TRunResult RunTool(const std::string& Folder, const std::string& Command) {
#ifdef _WIN32
    return {-1, "no POSIX shell to run: " + Command + " in " + Folder};
#else
    const std::string Full = "cd '" + Folder + "' && { " + Command + " ; } 2>&1";
    FILE* Pipe = popen(Full.c_str(), "r");
    if (!Pipe) return {-1, ""};
    std::string Output;
    std::array<char, 4096> Buffer;
    size_t Got;
    while ((Got = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0) Output.append(Buffer.data(), Got);
    const int Status = pclose(Pipe);
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Output};
#endif
}

// Bytes that no compressor shrinks much, and text that compresses well.
inline std::string NoiseBytes(size_t Count, uint32_t Seed) {
    std::mt19937 Generator(Seed);
    std::string Data(Count, '\0');
    for (char& C : Data) C = static_cast<char>(Generator() & 0xFF);
    return Data;
}

inline std::string TextBytes(size_t Count) {
    std::ostringstream Text;
    for (size_t Line = 0; Text.tellp() < static_cast<std::streamoff>(Count); ++Line)
        Text << "INSERT INTO ELEVE VALUES(" << Line << ",'pupil " << Line % 37 << "')\n";
    return Text.str().substr(0, Count);
}

} // namespace PeerTools
