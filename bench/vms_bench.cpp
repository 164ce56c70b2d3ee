// Every archive save builds its image in a virtual memory stream. This writes
// 100 MB through one (default 100 KiB in memory, the rest in its swap file)
// and reads it back, against the same bytes written to and read from a plain
// file stream in the same temporary folder. Compare the bytes/s columns: the
// ratio VirtualMemoryStream / FileStream is the figure to watch.
#include "archive/VirtualMemoryStream.h"

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t Total = 100 * 1000 * 1000;
constexpr int32_t Chunk = 64 * 1024;

const std::vector<uint8_t>& Block() {
    static const std::vector<uint8_t> Bytes = [] {
        std::vector<uint8_t> B(Chunk);
        uint32_t Seed = 11;
        for (uint8_t& X : B) X = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
        return B;
    }();
    return Bytes;
}

void WriteThenRead(TStream& Stream) {
    for (int32_t Done = 0; Done < Total; Done += Chunk)
        Stream.WriteBuffer(Block().data(), std::min(Chunk, Total - Done));
    Stream.SetPosition(0);
    std::vector<uint8_t> Buffer(Chunk);
    for (int32_t Done = 0; Done < Total; Done += Chunk) {
        Stream.ReadBuffer(Buffer.data(), std::min(Chunk, Total - Done));
        benchmark::DoNotOptimize(Buffer.data());
    }
}

void VirtualMemoryStream(benchmark::State& State) {
    for (auto _ : State) {
        TAbVirtualMemoryStream Stream;
        WriteThenRead(Stream);
    }
    State.SetBytesProcessed(int64_t{2} * Total * static_cast<int64_t>(State.iterations()));
}

void FileStream(benchmark::State& State) {
    const std::string Name = CreateUniqueTempFile(TempDirectory(), "VMS");
    for (auto _ : State) {
        TFileStream Stream(Name, fmCreate);
        WriteThenRead(Stream);
    }
    DeleteFile(Name);
    State.SetBytesProcessed(int64_t{2} * Total * static_cast<int64_t>(State.iterations()));
}

BENCHMARK(VirtualMemoryStream)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FileStream)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
