// Inflate throughput against zlib's inflate and libdeflate on the same raw
// streams (zlib level 6) in one run: English text (the licence texts shipped
// with the system), a generated database script of the kind the program
// merges, and machine code (this executable). Inflate always computes the
// CRC-32 of its output, so each peer is measured bare and with its own CRC-32.
// Bytes/s count uncompressed bytes.
#include "deflate/Inflate.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A path that cannot be opened yields an empty vector rather than an error, since the iterators of
// a failed stream are already at the end.
Bytes ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(In), {});
}

// Joins the files of the folder in the order the directory iterator gives them, which the standard
// leaves unspecified. Subfolders are passed over. An empty result throws, because there would be
// nothing to measure.
Bytes EnglishText() {
    Bytes Text;
    for (const auto& Entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
        if (!Entry.is_regular_file()) continue;
        const Bytes File = ReadFile(Entry.path());
        Text.insert(Text.end(), File.begin(), File.end());
    }
    if (Text.empty()) throw std::runtime_error("no licence texts in /usr/share/common-licenses");
    return Text;
}

// CREATE CACHED TABLE lines, each followed by its INSERT lines.
Bytes SqlScript(size_t Size) {
    static const char* Names[] = {"DUPONT", "MARTIN", "BERNARD", "THOMAS",
                                  "PETIT",  "ROBERT", "RICHARD", "DURAND"};
    static const char* First[] = {"Marie", "Lucas", "Emma",  "Hugo", "Chloe",
                                  "Louis", "Lea",   "Jules", "Manon"};
    static const char* Tables[] = {"ELEVE", "CLASSE", "NOTE", "ABSENCE"};
    // The fixed seed gives the same number sequence in each run, which keeps results comparable
    // between runs.
    std::mt19937 Random(42);
    std::string Script;
    int Id = 1;
    for (int Table = 0; Script.size() < Size; ++Table) {
        const char* Name = Tables[Table % 4];
        Script += std::string("CREATE CACHED TABLE ") + Name +
                  "(ID INTEGER NOT NULL PRIMARY KEY,NOM VARCHAR(40),PRENOM VARCHAR(40),NAISSANCE DATE,"
                  "CLASSE INTEGER,MOYENNE DECIMAL(4,2))\r\n";
        for (int Row = 0; Row < 5000 && Script.size() < Size; ++Row, ++Id) {
            // The ranges keep the dates well formed: years 2010 to 2019, months 01 to 09 behind a
            // literal 0, and days 10 to 27, which exist in February too.
            Script += std::string("INSERT INTO ") + Name + " VALUES(" + std::to_string(Id) + ",'" +
                      Names[Random() % 8] + "','" + First[Random() % 9] + "','20" +
                      std::to_string(10 + Random() % 10) + "-0" + std::to_string(1 + Random() % 9) + "-" +
                      std::to_string(10 + Random() % 18) + "'," + std::to_string(Random() % 30) + "," +
                      std::to_string(Random() % 20) + "." + std::to_string(10 + Random() % 90) + ")\r\n";
        }
    }
    // The loops stop after the line that reaches Size, so the script may overshoot. The cut makes
    // the length exact and can end the text in the middle of a line.
    Script.resize(Size);
    return Bytes(Script.begin(), Script.end());
}

Bytes ZlibRawDeflate(const Bytes& Data) {
    z_stream Z{};
    // The negative window size selects raw Deflate with a 32 KiB window and no zlib header or
    // trailer. Zlib below has to pass the same -15 to read it.
    deflateInit2(&Z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the parameters set by deflateInit2, so it comes after it. A buffer
    // of that size lets the single Z_FINISH call below complete the stream.
    Bytes Out(deflateBound(&Z, static_cast<uLong>(Data.size())));
    Z.next_in = const_cast<Bytef*>(Data.data());
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = Out.data();
    Z.avail_out = static_cast<uInt>(Out.size());
    deflate(&Z, Z_FINISH);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

struct Input {
    Bytes Plain;
    Bytes Compressed;
};

// Builds the three inputs on the first call and keeps them until exit, so the returned references
// stay valid and the benchmarks share the same bytes. A name that is not a key makes at() throw
// std::out_of_range.
const Input& InputFor(const std::string& Name) {
    static const std::map<std::string, Input> Inputs = [] {
        std::map<std::string, Input> All;
        const Bytes Text = EnglishText();
        // 4 << 20 is 4194304 bytes, or 4 MiB.
        const Bytes Sql = SqlScript(4 << 20);
        const Bytes Binary = ReadFile("/proc/self/exe");
        for (const auto& [Key, Plain] : {std::pair{"text", Text}, {"sql", Sql}, {"binary", Binary}})
            All[Key] = {Plain, ZlibRawDeflate(Plain)};
        return All;
    }();
    return Inputs.at(Name);
}

// Called after the timing loop, when the iteration count is final. Ten passes over a 4 MiB input
// count as 40 MiB, whatever the compressed size; the two counters let a reader work out the ratio.
void Report(benchmark::State& State, const Input& In) {
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(In.Plain.size()));
    State.counters["plain"] = static_cast<double>(In.Plain.size());
    State.counters["compressed"] = static_cast<double>(In.Compressed.size());
}

// Both streams are set up before the loop, so loading the compressed bytes and sizing the output
// are not timed. Each pass only rewinds them and inflates over the previous output.
void Cumulor(benchmark::State& State, const std::string& Name) {
    const Input& In = InputFor(Name);
    TMemoryStream Source;
    Source.WriteBuffer(In.Compressed.data(), static_cast<int32_t>(In.Compressed.size()));
    TMemoryStream Dest;
    Dest.SetSize(static_cast<int32_t>(In.Plain.size()));
    for (auto _ : State) {
        Source.SetPosition(0);
        Dest.SetPosition(0);
        benchmark::DoNotOptimize(Inflate(Source, Dest, nullptr));
    }
    // The check follows the loop, so it costs no measured time, and it sees the output of the last
    // pass. The sizes are compared first because std::equal reads as many bytes from Dest as Plain
    // holds.
    if (Dest.Size() != static_cast<int32_t>(In.Plain.size()) ||
        !std::equal(In.Plain.begin(), In.Plain.end(), Dest.Memory()))
        State.SkipWithError("Inflate gave other bytes");
    Report(State, In);
}

// Sets up and releases the zlib state inside the loop, so that cost is part of each measured pass.
// The output buffer is reused.
void Zlib(benchmark::State& State, const std::string& Name, bool WithCrc) {
    const Input& In = InputFor(Name);
    Bytes Out(In.Plain.size());
    for (auto _ : State) {
        z_stream Z{};
        inflateInit2(&Z, -15);
        Z.next_in = const_cast<Bytef*>(In.Compressed.data());
        Z.avail_in = static_cast<uInt>(In.Compressed.size());
        Z.next_out = Out.data();
        Z.avail_out = static_cast<uInt>(Out.size());
        // Out has exactly the plain size and the whole input is supplied, so one call must reach
        // the end of the stream. Any other status, even Z_OK, counts as a failure.
        if (inflate(&Z, Z_FINISH) != Z_STREAM_END) State.SkipWithError("zlib failed");
        inflateEnd(&Z);
        // The CRC is a second pass over the finished output, and being inside the loop it counts
        // towards the time.
        if (WithCrc) benchmark::DoNotOptimize(crc32(0, Out.data(), static_cast<uInt>(Out.size())));
        benchmark::DoNotOptimize(Out.data());
    }
    Report(State, In);
}

void Libdeflate(benchmark::State& State, const std::string& Name, bool WithCrc) {
    const Input& In = InputFor(Name);
    Bytes Out(In.Plain.size());
    // One decompressor serves all passes, so its allocation is not timed, unlike the zlib state
    // above.
    libdeflate_decompressor* Decompressor = libdeflate_alloc_decompressor();
    for (auto _ : State) {
        // With a null pointer for the actual size, libdeflate succeeds only if the output fills
        // Out exactly; a shorter result is an error as well.
        if (libdeflate_deflate_decompress(Decompressor, In.Compressed.data(), In.Compressed.size(),
                                          Out.data(), Out.size(), nullptr) != LIBDEFLATE_SUCCESS)
            State.SkipWithError("libdeflate failed");
        if (WithCrc) benchmark::DoNotOptimize(libdeflate_crc32(0, Out.data(), Out.size()));
        benchmark::DoNotOptimize(Out.data());
    }
    libdeflate_free_decompressor(Decompressor);
    Report(State, In);
}

} // namespace

// Registers five benchmarks for one input. For text they include Zlib/text and Zlib/text_crc32;
// the suffix changes only the benchmark's name, while #Name still passes "text" as the key. The
// last line has no semicolon because the caller supplies it.
#define INFLATE_BENCHMARKS(Name)                                                                             \
    BENCHMARK_CAPTURE(Cumulor, Name, #Name);                                                                 \
    BENCHMARK_CAPTURE(Zlib, Name, #Name, false);                                                             \
    BENCHMARK_CAPTURE(Zlib, Name##_crc32, #Name, true);                                                      \
    BENCHMARK_CAPTURE(Libdeflate, Name, #Name, false);                                                       \
    BENCHMARK_CAPTURE(Libdeflate, Name##_crc32, #Name, true)

// The argument must match a key of the map in InputFor, otherwise the lookup throws when the
// benchmark runs.
INFLATE_BENCHMARKS(text);
INFLATE_BENCHMARKS(sql);
INFLATE_BENCHMARKS(binary);

BENCHMARK_MAIN();
