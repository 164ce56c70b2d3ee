// cumulor-zip inflate and deflate: bytes out for a good stream, exit 1 with the
// engine's message for a corrupt or cut one, exit 2 for a usage error. Both
// read standard input through a pipe as a stream, so the streamed bytes must
// equal what the engine gives on the whole input in memory.
#include "deflate/Deflate.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
const std::string Tool = std::string(CUMULOR_BINARY_DIR) + "/tools/cumulor-zip";

std::string ReadText(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteText(const fs::path& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

std::string RawDeflate(const std::string& Data, int Flush = Z_FINISH) {
    z_stream Z{};
    deflateInit2(&Z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    deflate(&Z, Flush);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

class InflateVerb : public ::testing::Test {
protected:
    // Runs the tool on Input, fed through a pipe; gives the exit code, output in Out and Err.
    int Run(const std::string& Arguments, const std::string& Input) {
        WriteText(Dir / "in", Input);
        const std::string Command = "cat '" + (Dir / "in").string() + "' | " + Tool + " " + Arguments +
                                    " >'" + (Dir / "out").string() + "' 2>'" + (Dir / "err").string() + "'";
        const int Status = std::system(Command.c_str());
        Out = ReadText(Dir / "out");
        Err = ReadText(Dir / "err");
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }

    const TTempFolder Temp;
    const fs::path Dir = Temp.Path();
    std::string Out, Err;
};
} // namespace

TEST_F(InflateVerb, DecodesStandardInput) {
    std::string Text;
    for (int I = 0; I < 20000; ++I)
        Text += "INSERT INTO ELEVE VALUES(" + std::to_string(I) + ",'DUPONT','Marie')\r\n";
    EXPECT_EQ(Run("inflate", RawDeflate(Text)), 0);
    EXPECT_TRUE(Out == Text);
    EXPECT_EQ(Err, "");
    EXPECT_EQ(Run("inflate --deflate64", RawDeflate("short")), 0);
    EXPECT_EQ(Out, "short");
}

TEST_F(InflateVerb, ExitCodes) {
    EXPECT_EQ(Run("inflate", std::string("\x07", 1)), 1);
    EXPECT_EQ(Err, "cumulor-zip: damaged compressed data (starting new block, but invalid block type)\n");
    const std::string Good = RawDeflate("abc");
    for (const char* Arguments : {"", "inflate --fast", "unzip"}) {
        EXPECT_EQ(Run(Arguments, Good), 2) << Arguments;
        EXPECT_NE(Err.find("usage:"), std::string::npos) << Arguments;
    }
}

// Several MB through the pipe: the decoder's window slides many times and the
// input arrives in many chunks. A cut stream or a bad block ends with exit 1
// and the engine's message, wherever the damage lies.
TEST_F(InflateVerb, StreamsLongInputAndRejectsDamage) {
    std::string Text;
    std::mt19937 Random(5);
    while (Text.size() < (6u << 20)) {
        Text += "CREATE CACHED TABLE NOTE(ID INTEGER)\r\n";
        for (int I = 0; I < 200; ++I)
            Text += "INSERT INTO NOTE VALUES(" + std::to_string(Random() % 100000) + ")\r\n";
        for (int I = 0; I < 4000; ++I) Text += static_cast<char>(Random());
    }
    const std::string Compressed = RawDeflate(Text);
    EXPECT_EQ(Run("inflate", Compressed), 0);
    EXPECT_TRUE(Out == Text);
    EXPECT_EQ(Err, "");

    for (const std::size_t Cut : {Compressed.size() / 3, Compressed.size() - 1}) {
        EXPECT_EQ(Run("inflate", Compressed.substr(0, Cut)), 1) << Cut;
        EXPECT_NE(Err.find("no more compressed data in stream"), std::string::npos) << Err;
    }
    // After a sync flush the stream stands on a byte boundary: a block of type 3 follows.
    EXPECT_EQ(Run("inflate", RawDeflate(Text, Z_SYNC_FLUSH) + "\x07"), 1);
    EXPECT_EQ(Err, "cumulor-zip: damaged compressed data (starting new block, but invalid block type)\n");
    EXPECT_TRUE(Out == Text) << "the bytes before the damage reach the output";
}

namespace {
std::string InMemoryDeflate(const std::string& Data, char Letter, bool Deflate64) {
    TAbDeflateHelper Helper;
    Helper.SetLevelLetter('0');
    Helper.SetLevelLetter(Letter);
    if (Deflate64) {
        Helper.SetOptions(Helper.Options() | dfoDeflate64);
        Helper.SetWindowBytes(65536);
    }
    TMemoryStream Source, Dest;
    Source.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    Source.SetPosition(0);
    Deflate(Source, Dest, &Helper);
    return std::string(reinterpret_cast<const char*>(Dest.Memory()), static_cast<std::size_t>(Dest.Size()));
}
} // namespace

using DeflateVerb = InflateVerb;

// The streamed encoder gives the bytes of the in-memory one: stored pieces at
// exact multiples of 65535 (where the last piece is known only by reading on),
// and stored blocks between compressible ones, which the encoder rereads from
// input it has already passed.
TEST_F(DeflateVerb, StreamedBytesEqualTheInMemoryOnes) {
    std::mt19937 Random(9);
    std::string Mixed;
    while (Mixed.size() < (3u << 20)) {
        const bool Noise = Random() % 2 == 0;
        const std::size_t Run = 20000 + Random() % 300000;
        for (std::size_t I = 0; I < Run; ++I)
            Mixed += Noise ? static_cast<char>(Random()) : "INSERT INTO ELEVE VALUES(1,'X')\r\n"[I % 33];
    }
    std::string Random65535x2(2 * 65535, '\0');
    for (char& C : Random65535x2) C = static_cast<char>(Random());
    const struct {
        std::string Input;
        const char* Level;
        char Letter;
    } Cases[] = {{"", "stored", '0'},
                 {Random65535x2.substr(0, 65535), "stored", '0'},
                 {Random65535x2, "stored", '0'},
                 {Random65535x2 + "x", "stored", '0'},
                 {"", "normal", 'n'},
                 {Mixed, "normal", 'n'},
                 {Mixed, "superfast", 's'},
                 {Mixed, "maximum", 'x'}};
    for (const auto& Case : Cases) {
        for (const bool Deflate64 : {false, true}) {
            const std::string Arguments =
                std::string("deflate -l ") + Case.Level + (Deflate64 ? " --deflate64" : "");
            ASSERT_EQ(Run(Arguments, Case.Input), 0) << Arguments << " " << Err;
            EXPECT_TRUE(Out == InMemoryDeflate(Case.Input, Case.Letter, Deflate64))
                << Arguments << " on " << Case.Input.size() << " bytes";
        }
    }
}
