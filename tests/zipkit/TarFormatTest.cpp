// The tar container against GNU tar and bsdtar: their archives in every
// header format they write are read entry by entry, and headers written here
// (long names included) are listed by both.
#include "tar/TarFormat.h"
#include "archive/Errors.h"
#include "platform/HostPaths.h"
#include "tests/support/PeerToolsSkip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Checks the tar reader and writer in both directions against GNU tar and bsdtar. Peer archives
// are parsed into entries whose names, sizes and data offsets are compared with the sources, and
// headers written here are listed and extracted by the peers. Damaged input and a size too large
// for octal cover the limits. Writing follows a fixed order: header, data, padding to a full
// block, and the end mark after the last entry.
const std::string LongDir = std::string(60, 'd') + "/" + std::string(60, 'e');
// The two names test different limits. LongDir with a file name is over 100 characters but can be
// split at a slash into the ustar prefix and name fields. This one has 285 characters with a last
// part of 134, which does not fit the 100-byte name field however it is split.
const std::string VeryLongName = std::string(150, 'n') + "/" + std::string(130, 'm') + ".txt";

std::string Internal(const std::string& HostName) {
    return InternalPath(HostName).value();
}

TEST(TarFormat, ReadsEntriesOfEveryPeerFormat) {
    SKIP_WITHOUT_PEER_TOOLS();
    const char* Commands[] = {"tar --format=ustar -cf t.tar", "tar --format=gnu -cf t.tar",
                              "tar --format=pax -cf t.tar", "bsdtar -cf t.tar",
                              "bsdtar --format=pax -cf t.tar"};
    for (const char* Command : Commands) {
        TTempFolder Folder;
        Folder.Write("a.txt", "alpha");
        Folder.Write(LongDir + "/b.bin", std::string(1000, 'b'));
        Folder.Write("empty", "");
        std::filesystem::create_directory(Folder.Path() / "sub");
        ASSERT_EQ(Folder.Run(std::string(Command) + " a.txt sub " + LongDir + "/b.bin empty"), 0);
        TFileStream File(Internal(Folder / "t.tar"), fmOpenRead);
        auto Entries = ReadTarEntries(File);
        // The count follows the four arguments, in their order. Extra header blocks that carry
        // long names or pax records must not show up as entries, nor may the parent folders of
        // b.bin, which were not named.
        ASSERT_EQ(Entries.size(), 4u) << Command;
        EXPECT_EQ(Entries[0].Name, "a.txt");
        EXPECT_EQ(Entries[0].Size, 5);
        EXPECT_EQ(Entries[1].TypeFlag, TarTypeDirectory) << Command;
        EXPECT_EQ(Entries[2].Name, LongDir + "/b.bin") << Command;
        EXPECT_EQ(Entries[2].Size, 1000);
        EXPECT_EQ(Entries[3].Size, 0);
        std::string Data(5, '\0');
        // DataOffset has to point past all headers of the entry, at the first byte of its
        // contents.
        File.SetPosition(Entries[0].DataOffset);
        File.ReadBuffer(Data.data(), 5);
        EXPECT_EQ(Data, "alpha");
    }
}

TEST(TarFormat, WrittenHeadersAreListedByPeers) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    {
        TFileStream File(Internal(Folder / "w.tar"), fmCreate);
        for (const std::string& Name : {std::string("short.txt"), LongDir + "/x.txt", VeryLongName}) {
            TTarEntry Entry;
            Entry.Name = Name;
            Entry.Size = 3;
            Entry.MTime = 1700000000;
            WriteTarHeader(File, Entry);
            File.WriteBuffer("abc", 3);
            // Contents fill whole 512-byte blocks, so 3 bytes need 509 more; without them the next
            // header would be off the block grid.
            WriteTarPadding(File, 3);
        }
        WriteTarEnd(File);
    }
    std::string Expected = "short.txt\n" + LongDir + "/x.txt\n" + VeryLongName + "\n";
    EXPECT_EQ(Folder.Output("tar -tf w.tar"), Expected);
    EXPECT_EQ(Folder.Output("bsdtar -tf w.tar"), Expected);
    EXPECT_EQ(Folder.Output("tar -xOf w.tar short.txt"), "abc");
}

TEST(TarFormat, DamagedHeadersAreRefused) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("a.txt", std::string(600, 'a'));
    ASSERT_EQ(Folder.Run("tar --format=ustar -cf t.tar a.txt"), 0);
    std::string Tar = Folder.Read("t.tar");
    std::string BadSum = Tar;
    // Only the first letter of the name changes, from a to b, so the stored checksum no longer
    // matches the header.
    BadSum[0] = 'b';
    struct {
        std::string Bytes;
        // The cut file keeps its 512-byte header and 512 of the 600 data bytes. The header is
        // sound, so the probe accepts it, and only reading the entries finds the data too short.
        bool LooksLikeTar;
    } Cases[] = {{BadSum, false}, {Tar.substr(0, 1024), true}};
    for (const auto& Case : Cases) {
        Folder.Write("bad.tar", Case.Bytes);
        TFileStream File(Internal(Folder / "bad.tar"), fmOpenRead);
        EXPECT_EQ(ProbeTar(File), Case.LooksLikeTar);
        EXPECT_THROW(ReadTarEntries(File), EAbException);
    }
}

// A size past the octal field's 8 GiB goes in base-256, which both peers and
// the reader here take back; the file is sparse, so it costs no disk.
TEST(TarFormat, SizesPastEightGigabytesGoInBase256) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    // The widening comes before the shift, as 9 << 30 does not fit an int. The result is
    // 9663676416, above the 8589934592 at which eleven octal digits run out.
    constexpr int64_t Size = int64_t{9} << 30;
    {
        TFileStream File(Internal(Folder / "big.tar"), fmCreate);
        TTarEntry Entry;
        Entry.Name = "big.bin";
        Entry.Size = Size;
        WriteTarHeader(File, Entry);
        // Skipping ahead leaves the contents as a hole. The size is a multiple of 512, so no
        // padding is needed before the end mark.
        File.SetPosition(TarBlockSize + Size);
        WriteTarEnd(File);
    }
    EXPECT_NE(Folder.Output("tar -tvf big.tar").find(" 9663676416 "), std::string::npos);
    EXPECT_NE(Folder.Output("bsdtar -tvf big.tar").find(" 9663676416 "), std::string::npos);
    TFileStream File(Internal(Folder / "big.tar"), fmOpenRead);
    const auto Entries = ReadTarEntries(File);
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(Entries[0].Size, Size);
}

} // namespace
