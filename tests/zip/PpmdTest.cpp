// PPMd (method 98), read only: items 7zz makes at several model orders, one
// whose model memory fills so the model restarts, a stream whose model is cut
// down instead (7zz only writes restarting streams, so that one is a fixture
// that 7zz itself accepts), the corpus archives against a peer's bytes, and
// damaged or unsupported data refused with the method's error.
#include "tests/support/CraftedZip.h"
#include "ItemHooks.h"
#include "PeerTools.h"
#include "SharedFixtures.h"

#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

constexpr uint16_t kPpmd = 98;
const std::string kCutOffFixture = std::string(CUMULOR_TEST_FIXTURES) + "/ppmd-cut-off.zip";

bool Have7zz() {
    return RunTool(".", "command -v 7zz").ExitCode == 0;
}

// Random letters from a two-letter alphabet: cheap to code but rich in long
// contexts, so a 1 MiB order-16 model fills after about 42000 of them.
std::string TwoLetters(size_t Count) {
    std::mt19937 Generator(1);
    std::string Data(Count, 'a');
    for (char& C : Data) C = static_cast<char>('a' + Generator() % 2);
    return Data;
}

// Words picked at random from 500 random words, Count bytes of them: the
// text of the cut-off fixture, whose 1 MiB order-16 model fills after about
// 60000 bytes.
std::string Words(size_t Count) {
    std::mt19937 Generator(1);
    std::vector<std::string> List(500);
    for (std::string& Word : List) {
        Word.resize(2 + Generator() % 8);
        for (char& C : Word) C = static_cast<char>('a' + Generator() % 26);
    }
    std::string Text;
    while (Text.size() < Count) Text += List[Generator() % List.size()] + ' ';
    return Text.substr(0, Count);
}

// Random bytes below 200: PPMd still beats storing them, so 7zz keeps the method.
std::string Noise(size_t Count) {
    std::mt19937 Generator(2);
    std::string Data(Count, '\0');
    for (char& C : Data) C = static_cast<char>(Generator() % 200);
    return Data;
}

// The data of the first item of a zip archive, as stored.
std::string FirstItemData(const std::string& Archive) {
    const auto Word = [&](size_t At) {
        return static_cast<uint8_t>(Archive[At]) | static_cast<uint8_t>(Archive[At + 1]) << 8;
    };
    const size_t Start = 30 + Word(26) + Word(28);
    const size_t Size = Word(18) | static_cast<size_t>(Word(20)) << 16;
    return Archive.substr(Start, Size);
}

std::string WithProperties(std::string Data, uint16_t Properties) {
    Data[0] = static_cast<char>(Properties & 0xFF);
    Data[1] = static_cast<char>(Properties >> 8);
    return Data;
}

// Extracts and tests the only item of the archive file Name in Folder.
void ExpectItem(const TTempFolder& Folder, const std::string& Name, const std::string& Expected) {
    auto Archive = Open(Folder.Internal(Name));
    TAbZipItem& Item = ItemAt(*Archive, 0);
    EXPECT_EQ(Item.CompressionMethod(), kPpmd);
    EXPECT_EQ(Extract(*Archive, 0), Expected);
    EXPECT_NO_THROW(TestItemData(*Archive, Item));
}

TEST(Ppmd, PeerArchivesRead) {
    if (!Have7zz()) GTEST_SKIP() << "7zz not found; skipped";
    struct TPeerCase {
        const char* What;
        std::string Data;
        const char* Options;
        unsigned Order;
    };
    const TPeerCase Cases[] = {
        {"text, order 2", TextBytes(100000), "-mo=2 -mmem=16m", 2},
        {"text, order 6", TextBytes(100000), "-mo=6 -mmem=16m", 6},
        {"text, order 16", TextBytes(100000), "-mo=16 -mmem=16m", 16},
        {"noise, order 8", Noise(30000), "-mo=8 -mmem=24m", 8},
        {"model memory full, restarted", TwoLetters(60000), "-mo=16 -mmem=1m", 16},
    };
    for (const TPeerCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TTempFolder Folder;
        WriteFile(Folder.Host("t.bin"), C.Data);
        const TRunResult Made =
            RunTool(Folder.Host(), std::string("7zz a -tzip -bd -mm=PPMd ") + C.Options + " a.zip t.bin");
        ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
        const std::string Archive = ReadFile(Folder.Host("a.zip"));
        ASSERT_EQ((static_cast<uint8_t>(FirstItemData(Archive)[0]) & 0x0F) + 1u, C.Order);
        ExpectItem(Folder, "a.zip", C.Data);
    }
}

// The model restoration method only matters once the memory is full: a
// stream that never fills it reads the same under either.
TEST(Ppmd, RestorationMethodOfAModelThatNeverFills) {
    if (!Have7zz()) GTEST_SKIP() << "7zz not found; skipped";
    TTempFolder Folder;
    const std::string Text = TextBytes(50000);
    WriteFile(Folder.Host("t.txt"), Text);
    const TRunResult Made = RunTool(Folder.Host(), "7zz a -tzip -bd -mm=PPMd -mo=6 -mmem=16m a.zip t.txt");
    ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
    const std::string Data = FirstItemData(ReadFile(Folder.Host("a.zip")));
    const uint16_t Properties = static_cast<uint8_t>(Data[0]) | static_cast<uint8_t>(Data[1]) << 8;
    CraftedZip::TEntry Entry("t.txt", WithProperties(Data, (Properties & 0x0FFF) | 0x1000), kPpmd);
    Entry.Crc = CrcOf(Text);
    Entry.Size = static_cast<uint32_t>(Text.size());
    WriteFile(Folder.Host("cut-off.zip"), CraftedZip::Build({Entry}));
    ExpectItem(Folder, "cut-off.zip", Text);
}

// Streams no peer here writes: the end mark alone, a single byte, and a
// model cut down when its memory fills (order 16, 1 MiB).
TEST(Ppmd, StreamsOfEveryShapeRead) {
    struct TStreamCase {
        const char* What;
        std::string Data;
        std::string Expected;
    };
    const TStreamCase Cases[] = {
        {"empty", std::string("\x05\x00\xFF\x00\xFF\x00\x00", 7), ""},
        {"one byte", std::string("\x05\x00\x78\x86\x7E\x00\x00", 7), "x"},
        {"model memory full, cut off", FirstItemData(ReadFile(kCutOffFixture)), Words(70000)},
    };
    TTempFolder Folder;
    for (const TStreamCase& C : Cases) {
        SCOPED_TRACE(C.What);
        CraftedZip::TEntry Entry("t.txt", C.Data, kPpmd);
        Entry.Crc = CrcOf(C.Expected);
        Entry.Size = static_cast<uint32_t>(C.Expected.size());
        WriteFile(Folder.Host("a.zip"), CraftedZip::Build({Entry}));
        ExpectItem(Folder, "a.zip", C.Expected);
    }
    if (Have7zz()) {
        std::filesystem::copy_file(kCutOffFixture, Folder.Host("fixture.zip"));
        const TRunResult Peer = RunTool(Folder.Host(), "7zz t -bd fixture.zip");
        EXPECT_EQ(Peer.ExitCode, 0) << Peer.Output;
    }
}

TEST(Ppmd, CorpusArchivesMatchPeer) {
    if (!SharedFixtures::HavePeerCorpus()) GTEST_SKIP() << SharedFixtures::MissingPeerCorpus();
    if (!Have7zz()) GTEST_SKIP() << "7zz not found; skipped";
    TTempFolder Folder;
    for (const char* Name : {"zip2__ppmd.zip", "libarchive__test_read_format_zip_ppmd8.zipx"}) {
        SCOPED_TRACE(Name);
        std::filesystem::copy_file(SharedFixtures::kPeerCorpus + Name, Folder.Host("a.zip"),
                                   std::filesystem::copy_options::overwrite_existing);
        const TRunResult Peer = RunTool(Folder.Host(), "7zz e -so a.zip 2>/dev/null");
        ASSERT_EQ(Peer.ExitCode, 0);
        ExpectItem(Folder, "a.zip", Peer.Output);
    }
}

TEST(Ppmd, DamagedOrUnsupportedDataIsRefused) {
    const std::string Text = Words(70000);
    const std::string Good = FirstItemData(ReadFile(kCutOffFixture));
    std::string Flipped = Good;
    Flipped[Good.size() / 2] = static_cast<char>(Flipped[Good.size() / 2] ^ 0x55);
    const auto Size = static_cast<uint32_t>(Text.size());
    struct TDamage {
        const char* What;
        std::string Data;
        uint32_t Size;
    };
    const TDamage Cases[] = {
        {"cut short", Good.substr(0, Good.size() / 2), Size},
        {"a byte changed", Flipped, Size},
        {"declared one byte longer", Good, Size + 1},
        {"declared one byte shorter", Good, Size - 1},
        {"properties only", Good.substr(0, 2), Size},
        {"no data at all", "", Size},
        {"not the method's data", TextBytes(300), Size},
        {"model order 1", WithProperties(Good, 0x10F0), Size},
        {"restoration method 2", WithProperties(Good, 0x20FF), Size},
        {"restoration method 15", WithProperties(Good, 0xF0FF), Size},
        {"256 MiB model, other data", WithProperties(TextBytes(3000), 0x1FFF), Size},
    };
    TTempFolder Folder;
    for (const TDamage& D : Cases) {
        SCOPED_TRACE(D.What);
        CraftedZip::TEntry Entry("t.txt", D.Data, kPpmd);
        Entry.Crc = CrcOf(Text);
        Entry.Size = D.Size;
        WriteFile(Folder.Host("bad.zip"), CraftedZip::Build({Entry}));
        auto Archive = Open(Folder.Internal("bad.zip"));
        EXPECT_THROW(Extract(*Archive, 0), EAbException);
        EXPECT_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)), EAbException);
    }
}

} // namespace
