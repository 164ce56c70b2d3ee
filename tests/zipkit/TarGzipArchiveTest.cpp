// The tar and gzip archive types through the zip kit: archives made by GNU
// tar, gzip and bsdtar load and extract; archives written here are read back
// by them, also after a second save that copies the entries already there;
// damaged gzip data gives the gzip errors.
#include "archive/Archive.h"
#include "archive/Errors.h"
#include "gzip/GzipArchive.h"
#include "platform/HostPaths.h"
#include "platform/Streams.h"
#include "tests/support/PeerToolsSkip.h"
#include "tests/support/TempFolder.h"
#include "zipkit/ZipKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs tar, gzip and gzipped tar archives through TAbZipKit and compares the results with the
// system's own tools. Peers build archives from a small source tree for the kit to extract, and
// the kit writes archives that the peers then list, test and unpack. Saving twice checks that
// existing entries survive a rewrite and that the file can be replaced while it is open. Single
// damaged bytes check which error comes up, and whether it comes up at loading or at extraction.
std::string Internal(const std::string& HostName) {
    return InternalPath(HostName).value();
}

// The bytes run through all values from 0 to 250 in a scrambled order that repeats every 251
// bytes, so lost or shifted data shows in a comparison. 70000 is not a multiple of 512, so a tar
// entry holding it also needs padding. The largest product, 69999 * 7919, still fits an int.
const std::string Binary = [] {
    std::string Bytes;
    for (int I = 0; I < 70000; ++I) Bytes.push_back(static_cast<char>((I * 7919) % 251));
    return Bytes;
}();

void WriteSources(const TTempFolder& Folder) {
    Folder.Write("src/a.txt", "alpha\n");
    Folder.Write("src/sub/b.bin", Binary);
}

// Opens Archive with the kit and extracts everything under "out", folders kept.
std::vector<std::string> ExtractWithKit(const TTempFolder& Folder, const std::string& Archive) {
    std::filesystem::create_directories(Folder.Path() / "out");
    TAbZipKit Kit;
    Kit.SetFileName(Internal(Folder / Archive));
    // The options belong to the archive that SetFileName has just opened, so they can only be set
    // after it and before the extraction.
    Kit.Archive()->SetExtractOptions(eoCreateDirs | eoRestorePath);
    Kit.SetBaseDirectory(Internal(Folder / "out"));
    std::vector<std::string> Failures;
    // Failures are collected as name and code, such as "a.txt 401", so that one bad item does not
    // end the run. An empty result means that no item was reported as failed.
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType, TAbErrorClass,
                                   int32_t Code, std::exception_ptr) {
        Failures.push_back(Item->StoredName() + " " + std::to_string(Code));
    };
    Kit.ExtractFiles("*.*");
    return Failures;
}

TEST(TarGzipArchive, PeerArchivesLoadAndExtract) {
    SKIP_WITHOUT_PEER_TOOLS();
    struct {
        const char* Command;
        const char* Archive;
        TAbArchiveType Kind;
    } Cases[] = {
        {"tar -cf t.tar src", "t.tar", akTar},
        {"bsdtar -cf t.tar src", "t.tar", akTar},
        {"tar -czf t.tgz src", "t.tgz", akGzippedTar},
        {"bsdtar -czf t.tar.gz src", "t.tar.gz", akGzippedTar},
        {"tar -cf - src | gzip -9 > t.tgz", "t.tgz", akGzippedTar},
    };
    for (const auto& Case : Cases) {
        TTempFolder Folder;
        WriteSources(Folder);
        ASSERT_EQ(Folder.Run(Case.Command), 0);
        TAbZipKit Probe;
        Probe.SetFileName(Internal(Folder / Case.Archive));
        // The kind must tell a gzipped tar from a single gzipped file, although both start with
        // the same gzip header.
        EXPECT_EQ(Probe.ArchiveType(), Case.Kind) << Case.Command;
        Probe.SetFileName("");
        EXPECT_TRUE(ExtractWithKit(Folder, Case.Archive).empty()) << Case.Command;
        EXPECT_EQ(Folder.Read("out/src/a.txt"), "alpha\n") << Case.Command;
        EXPECT_EQ(Folder.Read("out/src/sub/b.bin"), Binary) << Case.Command;
    }
}

TEST(TarGzipArchive, PlainGzipMembersExtractUnderTheirNames) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteSources(Folder);
    // With -n gzip leaves the name out of the header, so b.bin can only come from the archive's
    // file name without .gz. For a.txt the header does carry the name.
    ASSERT_EQ(Folder.Run("cp src/sub/b.bin b.bin && gzip -n b.bin && cp src/a.txt a.txt && gzip a.txt"), 0);
    for (std::string Name : {"b.bin", "a.txt"}) {
        TAbZipKit Kit;
        Kit.SetFileName(Internal(Folder / (Name + ".gz")));
        EXPECT_EQ(Kit.ArchiveType(), akGzip);
        ASSERT_EQ(Kit.Archive()->Count(), 1);
        EXPECT_EQ(Kit.GetItem(0)->StoredName(), Name);
    }
    ExtractWithKit(Folder, "b.bin.gz");
    ExtractWithKit(Folder, "a.txt.gz");
    EXPECT_EQ(Folder.Read("out/b.bin"), Binary);
    EXPECT_EQ(Folder.Read("out/a.txt"), "alpha\n");
}

TEST(TarGzipArchive, ArchivesWrittenHereAreReadByPeers) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteSources(Folder);
    for (std::string Name : {"w.tar", "w.tgz", "w.gz"}) {
        {
            TAbZipKit Kit;
            Kit.SetFileName(Internal(Folder / Name));
            Kit.AddFiles(Internal(Folder / "src/sub/b.bin"), 0);
            Kit.CloseArchive();
        }
        // A second save copies the entry already there and adds another.
        TAbZipKit Kit;
        Kit.SetFileName(Internal(Folder / Name));
        // The gzip file is opened and closed again without a new item, since it is meant to hold
        // one member; the tar kinds get their second entry here.
        if (Name != "w.gz") Kit.AddFiles(Internal(Folder / "src/a.txt"), 0);
        Kit.CloseArchive();
    }
    // The files were added by full path, so entries carry the whole path without the leading
    // slash: /tmp/x/src/a.txt is listed as tmp/x/src/a.txt.
    std::string BinName = Folder.Path().relative_path().string() + "/src/sub/b.bin";
    std::string TextName = Folder.Path().relative_path().string() + "/src/a.txt";
    EXPECT_EQ(Folder.Output("tar -tf w.tar"), BinName + "\n" + TextName + "\n");
    EXPECT_EQ(Folder.Output("bsdtar -xOf w.tar " + BinName), Binary);
    EXPECT_EQ(Folder.Output("tar -xzOf w.tgz " + TextName), "alpha\n");
    EXPECT_EQ(Folder.Output("bsdtar -xOf w.tgz " + BinName), Binary);
    EXPECT_EQ(Folder.Output("gzip -t w.gz && echo ok"), "ok\n");
    EXPECT_EQ(Folder.Output("gzip -dc w.gz"), Binary);
    // With -N gzip restores the name kept in the header. Getting b.bin instead of w shows that the
    // name was written and is still there after the file was opened a second time.
    EXPECT_EQ(Folder.Output("mkdir n && cp w.gz n && cd n && gzip -dN w.gz && ls"), "b.bin\n");
}

// Saving again replaces the file the archive itself holds open (which
// Windows refuses unless the archive lets go of it first); the archive then
// reads the new file, and so do others.
TEST(TarGzipArchive, ASecondSaveReplacesTheFileTheArchiveHolds) {
    TTempFolder Folder;
    WriteSources(Folder);
    for (const std::string Name : {"w.tar", "w.tgz"}) {
        SCOPED_TRACE(Name);
        for (const char* Source : {"src/a.txt", "src/sub/b.bin"}) {
            TAbZipKit Kit;
            Kit.SetAutoSave(true);
            Kit.SetFileName(Internal(Folder / Name));
            Kit.AddFiles(Internal(Folder / Source), 0);
            Kit.Save();
            // Each round uses a new kit on the same file, so the second one must load the entry
            // from the first and end up with two. The std::string makes this a comparison of text,
            // not of pointers.
            ASSERT_EQ(Kit.Count(), Source == std::string("src/a.txt") ? 1 : 2);
            TMemoryStream Copy;
            // Item 0 is a.txt in both rounds. In the second it has been copied to the new file, so
            // reading it right after Save shows that the archive uses the new offsets and data.
            Kit.ExtractToStream(0, Copy);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(Copy.Memory()), Copy.Size()), "alpha\n");
        }
        EXPECT_TRUE(ExtractWithKit(Folder, Name).empty());
    }
}

TEST(TarGzipArchive, DamagedGzipDataGivesTheGzipErrors) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteSources(Folder);
    ASSERT_EQ(Folder.Run("gzip -c src/a.txt > good.gz && tar -czf good.tgz src"), 0);
    std::string Good = Folder.Read("good.gz");
    // Works on a fresh copy each time, so every case has exactly one wrong byte.
    auto Damaged = [&](size_t At, char Byte) {
        std::string Bytes = Good;
        Bytes[At] = Byte;
        return Bytes;
    };
    // Extracting a member checks its CRC-32 and its size.
    struct {
        std::string Bytes;
        // A gzip member ends with its CRC-32 and then its size, four bytes each, lowest byte
        // first. Flipping one bit at 8 from the end spoils the first and gives 401; at 4 from the
        // end it turns the size 6 into 7 and gives 402.
        int32_t Code;
    } Members[] = {{Damaged(Good.size() - 8, Good[Good.size() - 8] ^ 1), 401},
                   {Damaged(Good.size() - 4, Good[Good.size() - 4] ^ 1), 402}};
    for (const auto& Member : Members) {
        Folder.Write("bad.gz", Member.Bytes);
        EXPECT_EQ(ExtractWithKit(Folder, "bad.gz"),
                  (std::vector<std::string>{"a.txt " + std::to_string(Member.Code)}));
    }
    // A gzipped tar is checked whole when it is loaded; reserved header flags are refused.
    std::string Tgz = Folder.Read("good.tgz");
    Tgz[Tgz.size() - 8] ^= 1;
    Folder.Write("bad.tgz", Tgz);
    // Byte 3 of a gzip header holds the flags, and 0xE0 sets the top three bits, which the format
    // reserves.
    Folder.Write("flags.gz", Damaged(3, '\xE0'));
    TAbZipKit Kit;
    // The error comes from SetFileName itself, before any extraction. The same kit is then given
    // the next file, so a failed open must leave it able to try another.
    EXPECT_THROW(Kit.SetFileName(Internal(Folder / "bad.tgz")), EAbGzipBadCRC);
    EXPECT_THROW(Kit.SetFileName(Internal(Folder / "flags.gz")), EAbGzipInvalid);
}

} // namespace
