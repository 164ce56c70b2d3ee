// A process killed while its virtual memory streams are swapping leaves no
// swap file behind: each run forks a child that fills streams past their
// memory limit and is killed with SIGKILL at a random moment of that work.
#include "archive/VirtualMemoryStream.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void SwapForEver(const std::string& Folder, int Ready) {
    std::vector<uint8_t> Block(64 * 1024, 0x5A);
    bool Told = false;
    for (;;) {
        TAbVirtualMemoryStream Stream;
        Stream.SetSwapFolder(Folder);
        for (int I = 0; I < 8; ++I) Stream.WriteBuffer(Block.data(), static_cast<int32_t>(Block.size()));
        if (!Told) {
            const char Byte = 1;
            Told = ::write(Ready, &Byte, 1) == 1;
        }
    }
}

TEST(VirtualMemoryStream, KilledProcessLeavesNoSwapFile) {
    TTempFolder Folder;
    std::mt19937 Random(20261215);
    for (int Run = 0; Run < 20; ++Run) {
        int Pipe[2];
        ASSERT_EQ(::pipe(Pipe), 0);
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            ::close(Pipe[0]);
            SwapForEver(Folder.Internal(), Pipe[1]);
        }
        ::close(Pipe[1]);
        char Byte = 0;
        ASSERT_EQ(::read(Pipe[0], &Byte, 1), 1);
        ::close(Pipe[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(Random() % 20000));
        ::kill(Child, SIGKILL);
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFSIGNALED(Status));
        ASSERT_TRUE(std::filesystem::is_empty(Folder.Path())) << "run " << Run;
    }
}

} // namespace
