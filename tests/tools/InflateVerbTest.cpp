// cumulor-zip inflate: bytes out for a good stream, exit 1 with the engine's
// message for a corrupt one, exit 2 for a usage error.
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

std::string RawDeflate(const std::string& Data) {
    z_stream Z{};
    deflateInit2(&Z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())), '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    deflate(&Z, Z_FINISH);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

class InflateVerb : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("cumulor-tools-" + std::to_string(std::random_device()()));
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Runs the tool on Input; gives the exit code, output in Out and Err.
    int Run(const std::string& Arguments, const std::string& Input) {
        WriteText(Dir / "in", Input);
        const std::string Command = Tool + " " + Arguments + " <'" + (Dir / "in").string() + "' >'" +
                                    (Dir / "out").string() + "' 2>'" + (Dir / "err").string() + "'";
        const int Status = std::system(Command.c_str());
        Out = ReadText(Dir / "out");
        Err = ReadText(Dir / "err");
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }

    fs::path Dir;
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
    EXPECT_EQ(Err,
              "cumulor-zip: Inflate error, possibly a corrupted compressed stream. (Internal cause: starting "
              "new block, "
              "but invalid block type [Inflate])\n");
    const std::string Good = RawDeflate("abc");
    for (const char* Arguments : {"", "inflate --fast", "unzip"}) {
        EXPECT_EQ(Run(Arguments, Good), 2) << Arguments;
        EXPECT_NE(Err.find("usage:"), std::string::npos) << Arguments;
    }
}
