// The Deflate encoder against zlib (and libdeflate for reference) on the same
// inputs in one run: English-like text, a database script of the kind the
// program merges, and machine code: this executable ("binary"), and the first
// 4 MiB of g++'s compiler proper ("binary_large"), which the build installs
// and which, unlike this executable, stays the same from build to build.
// Each benchmark reports its throughput and the compressed size as a fraction
// of the input ("ratio"); compare "normal" with zlib level 6 and "maximum"
// with level 9. On a shared machine the speed drifts during a run, so ratios
// are steadier from interleaved repetitions: --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// and the medians.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "deflate/Deflate.h"
#include "tests/support/DeflateCorpus.h"

namespace {

using DeflateCorpus::Bytes;

// The first Size bytes of g++'s compiler proper, whichever version is installed.
Bytes LargeBinary(std::size_t Size) {
    const std::filesystem::path Root = "/usr/lib/gcc/x86_64-linux-gnu";
    if (std::filesystem::is_directory(Root))
        for (const auto& Version : std::filesystem::directory_iterator(Root)) {
            std::ifstream In(Version.path() / "cc1plus", std::ios::binary);
            if (!In) continue;
            Bytes Data(Size);
            In.read(reinterpret_cast<char*>(Data.data()), static_cast<std::streamsize>(Size));
            if (static_cast<std::size_t>(In.gcount()) == Size) return Data;
        }
    throw std::runtime_error("no cc1plus of at least 4 MiB under " + Root.string() + " (install g++)");
}

const Bytes& Input(const std::string& Name) {
    static std::map<std::string, Bytes> inputs = [] {
        std::map<std::string, Bytes> m;
        m["text"] = DeflateCorpus::FromText(DeflateCorpus::EnglishText(4 << 20, 1));
        m["sql"] = DeflateCorpus::FromText(DeflateCorpus::SqlScript(4 << 20, 2));
        std::ifstream self("/proc/self/exe", std::ios::binary);
        m["binary"] = Bytes(std::istreambuf_iterator<char>(self), {});
        m["binary_large"] = LargeBinary(4 << 20);
        return m;
    }();
    return inputs.at(Name);
}

void Report(benchmark::State& State, const Bytes& In, std::size_t OutSize) {
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(In.size()));
    State.counters["ratio"] = static_cast<double>(OutSize) / static_cast<double>(In.size());
    State.counters["size"] = static_cast<double>(OutSize);
}

void Cumulor(benchmark::State& State, const std::string& Name, char Letter) {
    const Bytes& in = Input(Name);
    TMemoryStream source;
    source.WriteBuffer(in.data(), static_cast<int32_t>(in.size()));
    TMemoryStream dest;
    for (auto _ : State) {
        source.SetPosition(0);
        dest.SetSize(0);
        dest.SetPosition(0);
        TAbDeflateHelper helper;
        helper.SetLevelLetter('0');
        helper.SetLevelLetter(Letter);
        Deflate(source, dest, &helper);
    }
    Report(State, in, static_cast<std::size_t>(dest.Size()));
}

void Zlib(benchmark::State& State, const std::string& Name, int Level) {
    const Bytes& in = Input(Name);
    Bytes out(compressBound(static_cast<uLong>(in.size())));
    std::size_t size = 0;
    for (auto _ : State) {
        z_stream z{};
        deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        size = z.total_out;
        deflateEnd(&z);
    }
    Report(State, in, size);
}

void Libdeflate(benchmark::State& State, const std::string& Name, int Level) {
    const Bytes& in = Input(Name);
    libdeflate_compressor* c = libdeflate_alloc_compressor(Level);
    Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
    std::size_t size = 0;
    for (auto _ : State) size = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    Report(State, in, size);
}

void Register() {
    for (const std::string name : {"text", "sql", "binary", "binary_large"}) {
        benchmark::RegisterBenchmark(("cumulor_normal/" + name).c_str(), Cumulor, name, 'n');
        benchmark::RegisterBenchmark(("zlib_6/" + name).c_str(), Zlib, name, 6);
        benchmark::RegisterBenchmark(("cumulor_maximum/" + name).c_str(), Cumulor, name, 'x');
        benchmark::RegisterBenchmark(("zlib_9/" + name).c_str(), Zlib, name, 9);
        benchmark::RegisterBenchmark(("cumulor_fast/" + name).c_str(), Cumulor, name, 'f');
        benchmark::RegisterBenchmark(("cumulor_superfast/" + name).c_str(), Cumulor, name, 's');
        benchmark::RegisterBenchmark(("zlib_1/" + name).c_str(), Zlib, name, 1);
        benchmark::RegisterBenchmark(("libdeflate_6/" + name).c_str(), Libdeflate, name, 6);
        benchmark::RegisterBenchmark(("libdeflate_9/" + name).c_str(), Libdeflate, name, 9);
    }
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
