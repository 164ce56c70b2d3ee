// The methods coded by reference libraries (bzip2, LZMA, XZ, Zstandard):
// items written here read back and are read by peer tools, items written by
// peer tools read here, and damaged data of each method is refused, never
// taken for an item's bytes.
#include "ItemHooks.h"
#include "PeerTools.h"
#include "SharedFixtures.h"
#include "tests/support/CraftedZip.h"

#include "archive/Errors.h"
#include "zip/methods/ZipMethod.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

struct TMethodCase {
    const char* Name;
    TAbZipSupportedMethod Choice;
    // Choice is what the archive is asked to use, while Number is what must then stand in the
    // item's header.
    uint16_t Number;
    // Tens and units are the major and minor version of the zip format: 46 is 4.6 and 63 is 6.3.
    uint8_t VersionNeeded;
    // A peer command that tests the archive named a.zip.
    const char* Peer;
};

const TMethodCase kMethods[] = {
    {"bzip2", smBzip2, 12, 46, "python3 -m zipfile -t a.zip"},
    {"lzma", smLzma, 14, 63, "python3 -m zipfile -t a.zip && 7zz t -bd a.zip"},
    {"xz", smXz, 95, 63, "7zz t -bd a.zip"},
    {"zstd", smZstd, 93, 63, "bsdtar -xOf a.zip text.txt | cmp - text.txt"},
};

std::string StringOf(TMemoryStream& Stream) {
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

// The method's encoding of Data, as an item holds it.
std::string Encoded(uint16_t Number, const std::string& Data) {
    // Gives the bare method data without any zip header, ready to be put into a crafted entry.
    // Number must belong to a method that FindZipMethod knows, since its result is used unchecked.
    TMemoryStream Source, Target;
    Source.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    Source.SetPosition(0);
    TMethodInput Input(Source, Source.Size());
    TMethodOutput Output(Target);
    FindZipMethod(Number)->Encode(Input, Output, TMethodEffort::Normal);
    return StringOf(Target);
}

TEST(Methods, WrittenItemsReadBackAndPeersReadThem) {
    SKIP_WITHOUT_PEER_TOOLS();
    const std::string Text = TextBytes(200000);
    for (const TMethodCase& M : kMethods) {
        for (const std::string Password : {"", "secret"}) {
            SCOPED_TRACE(std::string(M.Name) + (Password.empty() ? "" : " encrypted"));
            TTempFolder Folder;
            WriteFile(Folder.Host("text.txt"), Text);
            WriteFile(Folder.Host("empty.txt"), "");
            {
                // The block ends the writing archive's life before the file is opened again below
                // and read by a peer.
                auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal("a.zip"), fmCreate);
                Install(*Archive);
                // NewItem gets full paths. Peer commands ask for plain text.txt, so the folder
                // must not become part of the stored name.
                Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
                Archive->Load();
                Archive->SetCompressionMethodToUse(M.Choice);
                Archive->SetPassword(Password);
                Archive->Add(Archive->NewItem(Folder.Internal("text.txt")));
                Archive->Add(Archive->NewItem(Folder.Internal("empty.txt")));
                Archive->Save();
            }
            auto Archive = Open(Folder.Internal("a.zip"));
            Archive->SetPassword(Password);
            TAbZipItem& Item = ItemAt(*Archive, 0);
            EXPECT_EQ(Item.CompressionMethod(), M.Number);
            EXPECT_EQ(Item.VersionNeededToExtract(), M.VersionNeeded);
            // 200000 bytes of text must shrink below 50000. An item that was merely stored would
            // read back correctly too, but fails here.
            EXPECT_LT(Item.GetCompressedSize(), static_cast<int32_t>(Text.size() / 4));
            EXPECT_EQ(Item.GetCRC32(), CrcOf(Text));
            // LZMA data ends with its end marker, and says so.
            EXPECT_EQ((Item.GeneralPurposeBitFlag() & 2) != 0, M.Number == 14);
            EXPECT_EQ(Extract(*Archive, 0), Text);
            EXPECT_NO_THROW(TestItemData(*Archive, Item));
            // The empty file is stored, method 0, whichever method was chosen.
            EXPECT_EQ(ItemAt(*Archive, 1).CompressionMethod(), 0);
            // The peer commands carry no password, so encrypted archives are checked just by
            // reading them back here.
            if (Password.empty()) {
                const TRunResult Peer = RunTool(Folder.Host(), M.Peer);
                EXPECT_EQ(Peer.ExitCode, 0) << Peer.Output;
            }
        }
    }
}

TEST(Methods, PeerArchivesRead) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const std::string Text = TextBytes(50000);
    WriteFile(Folder.Host("t.txt"), Text);
    struct TPeerCase {
        const char* Archive;
        const char* Command;
    };
    const TPeerCase Cases[] = {
        {"7z-bzip2.zip", "7zz a -tzip -bd -m0=BZip2 7z-bzip2.zip t.txt"},
        {"7z-lzma.zip", "7zz a -tzip -bd -m0=LZMA 7z-lzma.zip t.txt"},
        {"7z-xz.zip", "7zz a -tzip -bd -m0=XZ 7z-xz.zip t.txt"},
        {"py-bzip2.zip",
         "python3 -c \"import zipfile as z; z.ZipFile('py-bzip2.zip','w',z.ZIP_BZIP2).write('t.txt')\""},
        {"py-lzma.zip",
         "python3 -c \"import zipfile as z; z.ZipFile('py-lzma.zip','w',z.ZIP_LZMA).write('t.txt')\""},
    };
    for (const TPeerCase& C : Cases) {
        SCOPED_TRACE(C.Archive);
        const TRunResult Made = RunTool(Folder.Host(), C.Command);
        // Without the archive there is nothing to open, so a peer that fails ends the test here.
        ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
        auto Archive = Open(Folder.Internal(C.Archive));
        EXPECT_EQ(Extract(*Archive, 0), Text);
        EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)));
    }
}

// Other projects' archives, among them LZMA without an end marker and XZ
// items of several streams, against what a peer extracts from them.
TEST(Methods, PeerCorpusArchivesMatchPeers) {
    SKIP_WITHOUT_PEER_TOOLS();
    if (!SharedFixtures::HavePeerCorpus()) GTEST_SKIP() << SharedFixtures::MissingPeerCorpus();
    struct TCorpusCase {
        const char* Archive;
        const char* Peer;
    };
    const TCorpusCase Cases[] = {
        {"libzip__lzma-no-eos.zip", "python3 -c \"import sys,zipfile as z; a=z.ZipFile('a.zip'); "
                                    "sys.stdout.buffer.write(a.read(a.namelist()[ITEM]))\""},
        {"libarchive__test_read_format_zip_xz_multi.zipx",
         "7zz e -so a.zip \"$(7zz l -slt a.zip | "
         "sed -n 's/^Path = //p' | sed -n \"$((ITEM+2))p\")\""},
        {"libarchive__test_read_format_zip_zstd.zipx", "bsdtar -xOf a.zip vimrc"},
        {"ccompress__bzip2-zip.zip", "bsdtar -xOf a.zip lots-of-as"},
    };
    TTempFolder Folder;
    for (const TCorpusCase& C : Cases) {
        SCOPED_TRACE(C.Archive);
        // All cases use the name a.zip, because the commands contain it, so the copy has to
        // replace the one before.
        std::filesystem::copy_file(SharedFixtures::kPeerCorpus + C.Archive, Folder.Host("a.zip"),
                                   std::filesystem::copy_options::overwrite_existing);
        auto Archive = Open(Folder.Internal("a.zip"));
        for (int32_t I = 0; I < Archive->Count(); ++I) {
            std::string Command = C.Peer;
            if (const size_t At = Command.find("ITEM"); At != std::string::npos)
                Command.replace(At, 4, std::to_string(I));
            // Error output is discarded so that warnings cannot mix with the item's bytes, which
            // are compared exactly.
            const TRunResult Peer = RunTool(Folder.Host(), Command + " 2>/dev/null");
            EXPECT_EQ(Extract(*Archive, I), Peer.Output) << I;
        }
    }
}

TEST(Methods, DamagedDataIsRefused) {
    TTempFolder Folder;
    const std::string Text = TextBytes(20000);
    for (const TMethodCase& M : kMethods) {
        const std::string Good = Encoded(M.Number, Text);
        std::string Flipped = Good;
        // An exclusive or with a nonzero value changes the byte whatever it was, so the data is
        // sure to differ from Good.
        Flipped[Good.size() / 2] = static_cast<char>(Flipped[Good.size() / 2] ^ 0x55);
        struct TDamage {
            const char* What;
            std::string Data;
            uint32_t Size;
        };
        // The first two cases and the last damage the data and keep the true size. The two in
        // between keep the data intact and shift the declared size by one, which must be refused
        // too.
        const TDamage Cases[] = {
            {"cut short", Good.substr(0, Good.size() / 2), static_cast<uint32_t>(Text.size())},
            {"a byte changed", Flipped, static_cast<uint32_t>(Text.size())},
            {"declared one byte longer", Good, static_cast<uint32_t>(Text.size() + 1)},
            {"declared one byte shorter", Good, static_cast<uint32_t>(Text.size() - 1)},
            {"not the method's data", TextBytes(300), static_cast<uint32_t>(Text.size())},
        };
        for (const TDamage& D : Cases) {
            SCOPED_TRACE(std::string(M.Name) + ", " + D.What);
            CraftedZip::TEntry Entry("t.txt", D.Data, M.Number);
            // The CRC stays that of the undamaged text, so altered output does not match it.
            Entry.Crc = CrcOf(Text);
            Entry.Size = D.Size;
            WriteFile(Folder.Host("bad.zip"), CraftedZip::Build({Entry}));
            // Opening has to succeed, as it stands outside the checks: the damage may show only
            // when the item's data is read.
            auto Archive = Open(Folder.Internal("bad.zip"));
            EXPECT_THROW(Extract(*Archive, 0), EAbException);
            EXPECT_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)), EAbException);
        }
        // The counterpart to the damaged cases: the same kind of crafted archive with intact data
        // must extract, which shows that the refusals above come from the damage and not from the
        // way the archive is built.
        CraftedZip::TEntry Entry("t.txt", Good, M.Number);
        Entry.Crc = CrcOf(Text);
        Entry.Size = static_cast<uint32_t>(Text.size());
        WriteFile(Folder.Host("good.zip"), CraftedZip::Build({Entry}));
        EXPECT_EQ(Extract(*Open(Folder.Internal("good.zip")), 0), Text) << M.Name;
    }
}

// An LZMA header may claim any dictionary; none larger than the item's output
// is ever needed, so a claim of 4 GiB neither fails nor costs the memory.
TEST(Methods, LzmaDictionaryClaimCostsNothing) {
    TTempFolder Folder;
    const std::string Text = TextBytes(5000);
    std::string Data = Encoded(14, Text);
    // LZMA data in a zip starts with two version bytes, two for the length of the properties and
    // one for the coding parameters. Bytes 5 to 8 are the dictionary size, lowest byte first, so
    // four times 0xFF claims 4294967295 bytes. The compressed data behind them is unchanged and
    // must still decode.
    for (size_t I = 5; I < 9; ++I) Data[I] = '\xFF';
    CraftedZip::TEntry Entry("t.txt", Data, 14);
    Entry.Crc = CrcOf(Text);
    Entry.Size = static_cast<uint32_t>(Text.size());
    WriteFile(Folder.Host("huge.zip"), CraftedZip::Build({Entry}));
    EXPECT_EQ(Extract(*Open(Folder.Internal("huge.zip")), 0), Text);
}

} // namespace
