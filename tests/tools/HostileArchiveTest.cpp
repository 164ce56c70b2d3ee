// cumulor-zip against archives and targets made to mislead it: links and pipes
// already in the target folder, names that are empty, cut by a NUL byte or
// doubled separators, sizes and offsets that lie, central records sharing one
// local entry. Each archive is crafted byte by byte in the test; every case
// must end in a clear message and exit 1, never a write outside the target,
// a hang, or exit 0 with an item missing.
#include "tests/support/CraftedZip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <sys/stat.h>

namespace {

using CraftedZip::TEntry;

const std::string Tool = CUMULOR_ZIP_TOOL;

// Output holds what the tool printed on both streams, without the "exit=" line that RunTool
// appends; Status is the number taken from that line.
struct TResult {
    int Status;
    std::string Output;
};

// Runs the tool in Folder with both output streams captured; a hang ends
// after 20 s with status 124.
TResult RunTool(const TTempFolder& Folder, const std::string& Arguments) {
    // The shell's echo carries the exit status back inside the captured text. `$?` is the status
    // of `timeout`, which passes on the tool's own status unless the time runs out.
    const std::string Output =
        Folder.Output("timeout 20 '" + Tool + "' " + Arguments + " 2>&1; echo \"exit=$?\"");
    // The search runs from the end because the tool may print "exit=" itself; the last one is
    // always the echo's. For "done\nexit=1\n", Status becomes 1 and Output "done\n".
    const size_t At = Output.rfind("exit=");
    return {std::stoi(Output.substr(At + 5)), Output.substr(0, At)};
}

// Gives Data as a bare deflate stream, the form a zip item holds: the negative window bits (-15)
// leave out the zlib header and checksum.
std::string RawDeflate(const std::string& Data) {
    z_stream Stream{};
    EXPECT_EQ(deflateInit2(&Stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can end
    // the stream; the unused tail is cut off by total_out below.
    std::string Out(deflateBound(&Stream, Data.size()), '\0');
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Stream.avail_in = static_cast<uInt>(Data.size());
    Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
    Stream.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(deflate(&Stream, Z_FINISH), Z_STREAM_END);
    Out.resize(Stream.total_out);
    deflateEnd(&Stream);
    return Out;
}

// Names of everything under Folder/Sub in order, each followed by a space.
std::string Listing(const TTempFolder& Folder, const std::string& Sub) {
    // Directory iteration has no fixed order; the set sorts the names, so callers can compare with
    // one literal such as "a a/c.txt ".
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder / Sub))
        Names.insert(std::filesystem::relative(Entry.path(), Folder / Sub).string());
    std::string Joined;
    for (const std::string& Name : Names) Joined += Name + " ";
    return Joined;
}

// Counts matches that do not overlap, as At jumps past each one. Part must not be empty, or At
// would stop advancing.
size_t Occurrences(const std::string& Text, const std::string& Part) {
    size_t Count = 0;
    for (size_t At = 0; (At = Text.find(Part, At)) != std::string::npos; At += Part.size()) ++Count;
    return Count;
}

TEST(HostileTargets, LinksAndPipesInTheTargetAreNeverFollowed) {
    TTempFolder Folder;
    Folder.Write("outside/keep.txt", "outside");
    Folder.Write("precious.txt", "precious");
    // Link targets are relative to out/, so out/link leads to outside/ and out/victim to
    // precious.txt. The pipe has no reader: opening it for writing would block until the timeout
    // gives 124 instead of 1.
    ASSERT_EQ(Folder.Run("mkdir out && ln -s ../outside out/link && ln -s ../precious.txt out/victim && "
                         "mkfifo out/pipe"),
              0);
    TEntry ReadOnlyVictim{"victim", "overwritten"};
    // Bit 0 is the DOS read-only attribute. If it were applied through the victim link,
    // precious.txt would lose its owner write bit, which the stat below checks even when the
    // content is untouched.
    ReadOnlyVictim.ExternalAttributes = 1;
    Folder.Write("a.zip", CraftedZip::Build({{"link/evil.txt", "evil"},
                                             ReadOnlyVictim,
                                             {"pipe", "blocked?"},
                                             {"link/", ""},
                                             {"good.txt", "good"}}));
    // Both runs use the same out/: the first meets the links and the pipe without leave to
    // overwrite, the second with it. By then good.txt exists too, and -o lets it be replaced.
    for (const char* Overwrite : {"", " -o"}) {
        SCOPED_TRACE(Overwrite);
        const TResult Extract = RunTool(Folder, std::string("x a.zip -d out") + Overwrite);
        EXPECT_EQ(Extract.Status, 1) << Extract.Output;
        EXPECT_EQ(Listing(Folder, "outside"), "keep.txt ");
        EXPECT_EQ(Folder.Read("precious.txt"), "precious");
        struct stat Info;
        ASSERT_EQ(::stat((Folder / "precious.txt").c_str(), &Info), 0);
        EXPECT_NE(Info.st_mode & S_IWUSR, 0u);
        EXPECT_TRUE(std::filesystem::is_symlink(Folder / "out/link"));
        EXPECT_TRUE(std::filesystem::is_symlink(Folder / "out/victim"));
        EXPECT_TRUE(std::filesystem::is_fifo(Folder / "out/pipe"));
        // good.txt is the last entry, so its presence shows that the refusals before it did not
        // stop the run.
        EXPECT_EQ(Folder.Read("out/good.txt"), "good");
        for (const char* Name : {"link/evil.txt", "victim", "pipe"})
            EXPECT_NE(Extract.Output.find(std::string(Name) + ": "), std::string::npos) << Extract.Output;
        EXPECT_EQ(Extract.Output.find("error 0"), std::string::npos) << Extract.Output;
        // `grep -c` prints 0 but exits 1 when nothing matches; `|| true` keeps the command itself
        // successful.
        EXPECT_EQ(Folder.Output("ls out | grep -c '^VMS' || true"), "0\n");
    }
}

// Tar items take the same guarded way out as zip items.
TEST(HostileTargets, TarItemsFollowNoLinkInTheTarget) {
    TTempFolder Folder;
    Folder.Write("outside/keep.txt", "outside");
    Folder.Write("precious.txt", "precious");
    Folder.Write("src/link/evil.txt", "evil");
    Folder.Write("src/victim", "overwritten");
    Folder.Write("src/good.txt", "good");
    ASSERT_EQ(Folder.Run("mkdir out && ln -s ../outside out/link && ln -s ../precious.txt out/victim && "
                         "tar --format=ustar -cf a.tar -C src link/evil.txt victim good.txt"),
              0);
    // With -o an existing name alone is no ground for refusal, so victim must be refused for being
    // a link.
    const TResult Extract = RunTool(Folder, "x a.tar -d out -o");
    EXPECT_EQ(Extract.Status, 1) << Extract.Output;
    EXPECT_EQ(Listing(Folder, "outside"), "keep.txt ");
    EXPECT_EQ(Folder.Read("precious.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(Folder / "out/link"));
    EXPECT_TRUE(std::filesystem::is_symlink(Folder / "out/victim"));
    EXPECT_EQ(Folder.Read("out/good.txt"), "good");
}

TEST(HostileArchives, EveryNameIsExtractedWholeOrRefusedAloud) {
    TTempFolder Folder;
    // Names with a NUL byte need an explicit length, since a plain literal would end at the NUL.
    // The 19 bytes are "ok2", the NUL and the 15 of "/../../evil.txt".
    Folder.Write("a.zip", CraftedZip::Build({{"a//c.txt", "first"},
                                             {"b//c.txt", "second"},
                                             {"dir/sub/", ""},
                                             {"empty/", ""},
                                             {"", "no name"},
                                             {std::string("\0lead", 5), "lead"},
                                             {std::string("ok2\0/../../evil.txt", 19), "evil"},
                                             {".", "dot"}}));
    const TResult Extract = RunTool(Folder, "x a.zip -d out");
    EXPECT_EQ(Extract.Status, 1) << Extract.Output;
    EXPECT_EQ(Folder.Read("out/a/c.txt"), "first");
    EXPECT_EQ(Folder.Read("out/b/c.txt"), "second");
    EXPECT_TRUE(std::filesystem::is_directory(Folder / "out/dir/sub"));
    EXPECT_TRUE(std::filesystem::is_directory(Folder / "out/empty"));
    // Cutting the name at the NUL would create out/ok2; dropping the NUL would climb from out/ok2
    // to evil.txt beside out/.
    EXPECT_FALSE(Folder.Exists("out/ok2"));
    EXPECT_FALSE(Folder.Exists("evil.txt"));
    EXPECT_EQ(Listing(Folder, "out"), "a a/c.txt b b/c.txt dir dir/sub empty ");
    // The four are the empty name, the two with a NUL byte and ".".
    EXPECT_EQ(Occurrences(Extract.Output, "Invalid stored name"), 4u) << Extract.Output;
    EXPECT_EQ(Extract.Output.find("error 0"), std::string::npos) << Extract.Output;

    // Testing cannot pass a name cut short by a NUL byte: no file could carry it.
    const TResult Test = RunTool(Folder, "t a.zip");
    EXPECT_EQ(Test.Status, 1) << Test.Output;
    EXPECT_EQ(Occurrences(Test.Output, "Invalid stored name"), 2u) << Test.Output;
}

TEST(HostileArchives, DamageIsAnErrorNeverAWrongResult) {
    const std::string Big(100000, 'z');
    TEntry Bomb{"bomb.txt", RawDeflate(Big), 8};
    // The CRC matches the full 100000 bytes, so the declared size of 10 is the only lie and the
    // size check alone must catch it.
    Bomb.Crc = CraftedZip::Crc32(Big);
    Bomb.Size = 10;
    TEntry FarHeader{"far.txt", "far"};
    // This is 2 GiB + 16; held in a signed 32-bit integer it would turn negative.
    FarHeader.CentralOffset = 0x80000010u;
    TEntry BadCrc{"bad.txt", "corrupted"};
    BadCrc.Crc = 1234;
    // Item b's local entry lies inside item a's data.
    const TEntry Inner{"b.txt", "inner data"};
    TEntry Outer{"a.txt", CraftedZip::LocalEntry(Inner)};
    TEntry Nested = Inner;
    // A local header has 30 fixed bytes, then the name: 30 + 5 = 35 is where a.txt's data starts,
    // and so where b.txt's header stands. This holds only while Outer comes first in the archive.
    Nested.CentralOffset = static_cast<uint32_t>(30 + Outer.Name.size());
    std::vector<TEntry> Shared{{"s0.txt", "shared"}};
    for (int I = 1; I < 5; ++I) {
        TEntry Copy{"s" + std::to_string(I) + ".txt", "shared"};
        // The value is the index of the entry whose local data is reused, so s1 to s4 all point at
        // that of s0.txt.
        Copy.SharesEntry = 0;
        Shared.push_back(Copy);
    }
    // Message must appear both when testing and when extracting the archive.
    const struct {
        const char* Name;
        std::string Archive;
        std::string Message;
    } Cases[] = {
        {"longer than declared", CraftedZip::Build({Bomb}), "longer than its declared size"},
        {"local header past 2 GiB", CraftedZip::Build({FarHeader}), "invalid zip data"},
        {"directory past the end", CraftedZip::Build({{"x.txt", "x"}}, 5000), "invalid zip data"},
        {"bad CRC", CraftedZip::Build({BadCrc}), "CRC error"},
        {"nested entries", CraftedZip::Build({Outer, Nested}), "overlaps another item"},
        {"shared entry", CraftedZip::Build(Shared), "overlaps another item"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTempFolder Folder;
        Folder.Write("a.zip", Case.Archive);
        // This file has the name of the item in the bad CRC case. As -o allows replacing it, its
        // old bytes survive only if the data is verified before the file is touched.
        Folder.Write("out/bad.txt", "good old bytes");
        const TResult Test = RunTool(Folder, "t a.zip");
        EXPECT_EQ(Test.Status, 1) << Test.Output;
        EXPECT_NE(Test.Output.find(Case.Message), std::string::npos) << Test.Output;
        const TResult Extract = RunTool(Folder, "x a.zip -o -d out");
        EXPECT_EQ(Extract.Status, 1) << Extract.Output;
        EXPECT_NE(Extract.Output.find(Case.Message), std::string::npos) << Extract.Output;
        EXPECT_EQ(Extract.Output.find("error 0"), std::string::npos) << Extract.Output;
        // Nothing new may appear, not even the first of the overlapping items, such as a.txt or
        // s0.txt.
        EXPECT_EQ(Listing(Folder, "out"), "bad.txt ");
        EXPECT_EQ(Folder.Read("out/bad.txt"), "good old bytes");
    }
}

TEST(HostileArchives, AnExistingFileIsKeptUnlessOverwriteIsAsked) {
    TTempFolder Folder;
    Folder.Write("a.zip", CraftedZip::Build({{"f.txt", "new"}, {"g.txt", "fresh"}}));
    Folder.Write("out/f.txt", "old");
    const TResult Kept = RunTool(Folder, "x a.zip -d out");
    // An item left out counts as a failure, although g.txt is still extracted.
    EXPECT_EQ(Kept.Status, 1) << Kept.Output;
    EXPECT_NE(Kept.Output.find("f.txt: exists, not overwritten"), std::string::npos) << Kept.Output;
    EXPECT_EQ(Folder.Read("out/f.txt"), "old");
    EXPECT_EQ(Folder.Read("out/g.txt"), "fresh");
    const TResult Replaced = RunTool(Folder, "x a.zip -o -d out");
    EXPECT_EQ(Replaced.Status, 0) << Replaced.Output;
    EXPECT_EQ(Folder.Read("out/f.txt"), "new");
}

} // namespace
