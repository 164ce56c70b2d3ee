// CRC-32 throughput: the engine's buffer path, its one-byte step, zlib and
// libdeflate over the same 1 MiB buffer. Compare the bytes/s columns.
#include "archive/Crc32.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <vector>

namespace {

// Measures four ways of computing a CRC-32 over one shared buffer, which is built on the first
// call and reused afterwards. Each benchmark restarts its checksum in every iteration, so all
// passes do equal work, and reports iterations times buffer size as bytes processed.
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> Buffer = [] {
        std::vector<uint8_t> Bytes(1 << 20);
        uint32_t Seed = 7;
        // The fixed seed gives the same bytes in every run. Seed 7 becomes 3429651764 modulo 2^32;
        // shifted right by 16 that is 52332, whose low byte, 108, comes first.
        for (uint8_t& B : Bytes) B = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
        return Bytes;
    }();
    return Buffer;
}

void Engine(benchmark::State& State) {
    for (auto _ : State) {
        uint32_t Crc = 0xFFFFFFFF;
        Crc32Update(Crc, Data().data(), static_cast<int32_t>(Data().size()));
        // Keeps the compiler from discarding a checksum that nothing else reads.
        benchmark::DoNotOptimize(Crc);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Data().size()));
}

void EngineByteStep(benchmark::State& State) {
    for (auto _ : State) {
        uint32_t Crc = 0xFFFFFFFF;
        // Each step needs the previous result, so the bytes are handled strictly one after
        // another.
        for (const uint8_t B : Data()) Crc = Crc32UpdateByte(B, Crc);
        benchmark::DoNotOptimize(Crc);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Data().size()));
}

void Zlib(benchmark::State& State) {
    // zlib inverts the checksum internally, so it starts from 0 here, not from 0xFFFFFFFF.
    for (auto _ : State) benchmark::DoNotOptimize(crc32(0, Data().data(), static_cast<uInt>(Data().size())));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Data().size()));
}

void Libdeflate(benchmark::State& State) {
    for (auto _ : State) benchmark::DoNotOptimize(libdeflate_crc32(0, Data().data(), Data().size()));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Data().size()));
}

BENCHMARK(Engine);
BENCHMARK(EngineByteStep);
BENCHMARK(Zlib);
BENCHMARK(Libdeflate);

} // namespace

BENCHMARK_MAIN();
