// Adding and extracting one 100 MB file (half text, half binary) through the
// archive, against Info-ZIP zip -6 and unzip on the same file in the same run.
// Each side runs once per iteration; the ratios (engine time / peer time) are
// printed at the end. Set CUMULOR_ITEM_BENCH_MB to use another size.
#include "platform/HostPaths.h"
#include "zip/ZipArchive.h"
#include "zip/ZipCompress.h"
#include "zip/ZipExtract.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Owns the temporary folder that the four benchmarks share: the data file, both archives and an
// output folder for each extractor. The constructor creates everything the benchmarks expect to
// find, and the destructor deletes the whole folder.
struct TWorkspace {
    fs::path Folder;
    std::string FileName = "data.bin";
    // Requested size of the data file, and the figure used for bytes per second. The file itself
    // can be slightly larger, as WriteData finishes its last record.
    int64_t Bytes = 0;

    TWorkspace() {
        const char* Mb = std::getenv("CUMULOR_ITEM_BENCH_MB");
        // Megabytes are decimal: a setting of 50 gives 50000000 bytes. atoll returns 0 for text
        // that does not start with a number, which leaves the data file empty.
        Bytes = (Mb ? std::atoll(Mb) : 100) * 1000 * 1000;
        std::random_device Random;
        // The random suffix keeps runs on the same machine from sharing a folder.
        Folder = fs::temp_directory_path() / ("cumulor-item-bench-" + std::to_string(Random()));
        fs::create_directories(Folder / "out-engine");
        fs::create_directories(Folder / "out-unzip");
        // Needs Folder to exist and Bytes to be set, so it comes last.
        WriteData();
    }
    ~TWorkspace() {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the destructor.
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }

    // Text: script lines with varying numbers and names. Binary: records of
    // counters, small integers and random bytes, as in typical program data.
    void WriteData() const {
        std::ofstream Out(Folder / FileName, std::ios::binary);
        std::mt19937 Generator(42);
        std::string Chunk;
        int64_t Written = 0;
        // The text half ends with the first whole line at or past Bytes / 2, so no line is cut.
        for (int64_t Line = 0; Written < Bytes / 2; ++Line) {
            Chunk = "INSERT INTO ELEVE VALUES(" + std::to_string(Line) + ",'Nom" +
                    std::to_string(Generator() % 5000) + "','Prenom" + std::to_string(Generator() % 900) +
                    "'," + std::to_string(Generator() % 30) + ")\n";
            Out << Chunk;
            Written += static_cast<int64_t>(Chunk.size());
        }
        // Records are 256 bytes and are written whole, so the file may exceed Bytes by up to 255
        // bytes.
        for (uint32_t Record = 0; Written < Bytes; ++Record) {
            uint32_t Fields[64];
            // Fields 0 to 15 count upwards, 16 to 47 hold values below 256, and 48 to 63 are full
            // 32-bit random numbers that hardly compress. Field 3 of record 2 is 2 * 64 + 3 = 131.
            for (int I = 0; I < 64; ++I)
                Fields[I] = I < 16 ? Record * 64 + I : I < 48 ? Generator() % 256 : Generator();
            Out.write(reinterpret_cast<const char*>(Fields), sizeof Fields);
            Written += sizeof Fields;
        }
    }

    std::string Host(const std::string& Name) const { return (Folder / Name).string(); }
    // The engine is given paths in this converted form, while the shell commands use host paths.
    std::string Internal(const std::string& Name) const { return InternalPath(Host(Name)).value(); }
};

// The workspace is built on first use. Each benchmark asks for it before its loop, so writing the
// data file is not timed. It is destroyed at normal exit, after main has compared the files.
TWorkspace& Workspace() {
    static TWorkspace Instance;
    return Instance;
}

// Elapsed seconds by label, filled by Record and read by main. The labels are plain strings that
// must match in both places.
std::map<std::string, double> Seconds;

// A command that fails is reported on stderr and the benchmark carries on.
void Run(const std::string& Command) {
    if (std::system(Command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", Command.c_str());
}

// Stops the clock on entry, so the caller has to take Start after its preparations.
// SetIterationTime is what UseManualTime reads. With several iterations the map would keep the
// last one.
void Record(benchmark::State& State, const std::string& Name, std::chrono::steady_clock::time_point Start) {
    const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Seconds[Name] = Elapsed;
    State.SetIterationTime(Elapsed);
}

void AddEngine(benchmark::State& State) {
    TWorkspace& W = Workspace();
    for (auto _ : State) {
        // Clears the previous archive and puts an empty file in its place before the clock starts.
        // The inner braces close that file before the archive opens it.
        fs::remove(W.Folder / "engine.zip");
        { std::ofstream(W.Folder / "engine.zip"); }
        const auto Start = std::chrono::steady_clock::now();
        TAbZipArchive Archive(W.Internal("engine.zip"), fmOpenReadWrite | fmShareDenyNone);
        Archive.InsertHook = CompressFileItem;
        Archive.InsertFromStreamHook = CompressStreamItem;
        Archive.Load();
        Archive.SetBaseDirectory(W.Internal(""));
        Archive.SetCompressionMethodToUse(smDeflated);
        Archive.SetDeflationOption(doNormal);
        Archive.AddFiles(W.FileName, 0);
        Archive.Save();
        // Archive is still alive here, so the time covers Save but not its destructor.
        Record(State, "add engine", Start);
    }
    State.SetBytesProcessed(State.iterations() * W.Bytes);
}

void AddZip6(benchmark::State& State) {
    TWorkspace& W = Workspace();
    for (auto _ : State) {
        // zip updates an archive that already exists, so the old one is removed to make this a
        // fresh add.
        fs::remove(W.Folder / "peer.zip");
        const auto Start = std::chrono::steady_clock::now();
        // Changing into the folder first makes zip store the bare file name without a path.
        // Starting the shell and zip is part of the measured time.
        Run("cd '" + W.Folder.string() + "' && zip -q -6 peer.zip " + W.FileName);
        Record(State, "add zip -6", Start);
    }
    State.SetBytesProcessed(State.iterations() * W.Bytes);
}

void ExtractEngine(benchmark::State& State) {
    TWorkspace& W = Workspace();
    for (auto _ : State) {
        fs::remove(W.Folder / "out-engine" / W.FileName);
        const auto Start = std::chrono::steady_clock::now();
        // Reads the archive made by AddZip6, so both extractors work on identical compressed data.
        TAbZipArchive Archive(W.Internal("peer.zip"), fmOpenRead | fmShareDenyNone);
        Archive.ExtractHook = ExtractItemToFile;
        Archive.Load();
        Archive.SetBaseDirectory(W.Internal("out-engine"));
        Archive.ExtractFiles("*");
        Record(State, "extract engine", Start);
    }
    State.SetBytesProcessed(State.iterations() * W.Bytes);
}

void ExtractUnzip(benchmark::State& State) {
    TWorkspace& W = Workspace();
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        // The -o switch overwrites without asking; a prompt about an existing file would stop the
        // run.
        Run("cd '" + W.Folder.string() + "' && unzip -qo peer.zip -d out-unzip");
        Record(State, "extract unzip", Start);
    }
    State.SetBytesProcessed(State.iterations() * W.Bytes);
}

// Peers first: the engine extracts the archive that zip -6 made.
BENCHMARK(AddZip6)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AddEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Benchmarks run in the order of registration, and both extractions need peer.zip, so AddZip6 has
// to be registered before them and must not be filtered out.
BENCHMARK(ExtractUnzip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// A main of its own replaces BENCHMARK_MAIN because the ratios can be printed only after the
// benchmarks have run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A command-line filter may leave out either side, so both labels are checked before dividing.
    // An engine time of 2 s against 2.5 s prints 0.80, and values below 1 mean the engine was
    // faster.
    if (Seconds.count("add engine") && Seconds.count("add zip -6"))
        std::printf("add:     engine / zip -6 = %.2f\n", Seconds["add engine"] / Seconds["add zip -6"]);
    if (Seconds.count("extract engine") && Seconds.count("extract unzip"))
        std::printf("extract: engine / unzip  = %.2f\n",
                    Seconds["extract engine"] / Seconds["extract unzip"]);
    TWorkspace& W = Workspace();
    // cmp -s prints nothing and exits with 0 only for identical files, so a missing extracted file
    // also shows as NO.
    const std::string Same =
        "cmp -s '" + W.Host(W.FileName) + "' '" + W.Host("out-engine/" + W.FileName) + "'";
    std::printf("extracted file identical: %s\n", std::system(Same.c_str()) == 0 ? "yes" : "NO");
    std::error_code Error;
    const auto Engine = fs::file_size(W.Folder / "engine.zip", Error);
    const auto Peer = fs::file_size(W.Folder / "peer.zip", Error);
    if (!Error) std::printf("size:    engine %ju, zip -6 %ju bytes\n", Engine, Peer);
    return 0;
}
