// What a Unix user keeps through cumulor-zip a and x: a script's execute bit
// and its modification time to the second, and an empty folder, from our own
// archives and from Info-ZIP's; the peers see the mode, the Unix origin and the
// exact time in ours; set-id and sticky bits in an archive are never given to
// an extracted file, and a link entry never becomes a link.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string Tool = CUMULOR_ZIP_TOOL;

// An odd second, so that a DOS time (two-second steps) cannot hold it.
constexpr int64_t ScriptTime = 1614834367;
constexpr int64_t NotesTime = 1500000001;

// proj/run.sh (755), proj/notes.txt (640), the empty proj/empty/ (750).
void MakeProject(const TTempFolder& Folder) {
    Folder.Write("src/proj/run.sh", "#!/bin/sh\necho hi\n");
    Folder.Write("src/proj/notes.txt", "notes\n");
    std::filesystem::create_directories(Folder / "src/proj/empty");
    ASSERT_EQ(Folder.Run("cd src/proj && chmod 755 run.sh . && chmod 640 notes.txt && chmod 750 empty && "
                         "touch -d @" +
                         std::to_string(ScriptTime) + " run.sh && touch -d @" + std::to_string(NotesTime) +
                         " notes.txt"),
              0);
}

struct stat StatOf(const std::string& Path) {
    struct stat Info {};
    EXPECT_EQ(::lstat(Path.c_str(), &Info), 0) << Path;
    return Info;
}

bool HavePython() {
    return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

TEST(UnixDetails, AScriptAndAnEmptyFolderComeBackFromOurArchivesAndInfoZips) {
    const struct {
        const char* Source;
        std::string Command; // run in src/, writes ../k.zip
    } Sources[] = {
        {"cumulor-zip a -r", "'" + Tool + "' a -q ../k.zip -r proj"},
        {"Info-ZIP zip -r", "zip -qr ../k.zip proj"},
    };
    for (const auto& Source : Sources) {
        SCOPED_TRACE(Source.Source);
        TTempFolder Folder;
        MakeProject(Folder);
        ASSERT_EQ(Folder.Run("cd src && " + Source.Command), 0);
        ASSERT_EQ(Folder.Run("'" + Tool + "' x k.zip -q -d out"), 0);
        const struct stat Script = StatOf(Folder / "out/proj/run.sh");
        EXPECT_EQ(Script.st_mode & 07777, 0755u);
        EXPECT_EQ(Script.st_mtim.tv_sec, ScriptTime);
        const struct stat Notes = StatOf(Folder / "out/proj/notes.txt");
        EXPECT_EQ(Notes.st_mode & 07777, 0640u);
        EXPECT_EQ(Notes.st_mtim.tv_sec, NotesTime);
        EXPECT_TRUE(S_ISDIR(StatOf(Folder / "out/proj/empty").st_mode));
        EXPECT_EQ(Folder.Read("out/proj/run.sh"), "#!/bin/sh\necho hi\n");
        EXPECT_EQ(Folder.Output("out/proj/run.sh"), "hi\n");
    }
}

// Python's zipfile reads the origin and mode of each entry and both headers'
// extra fields; unzip restores the exact time from our Unix time field.
TEST(UnixDetails, PeersSeeTheModeUnixOriginAndExactTimeInOurArchives) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
    TTempFolder Folder;
    MakeProject(Folder);
    ASSERT_EQ(Folder.Run("cd src && '" + Tool + "' a -q ../k.zip -r proj"), 0);
    Folder.Write("show.py", R"(import os, struct, zipfile
def fields(extra):
    k = 0
    while k + 4 <= len(extra):
        kind, size = struct.unpack('<HH', extra[k:k + 4])
        yield kind, extra[k + 4:k + 4 + size]
        k += 4 + size
with zipfile.ZipFile('k.zip') as z:
    for i in sorted(z.infolist(), key=lambda i: i.filename):
        z.fp.seek(i.header_offset)
        head = z.fp.read(30)
        z.fp.read(struct.unpack('<H', head[26:28])[0])
        local = z.fp.read(struct.unpack('<H', head[28:30])[0])
        ut = dict(fields(i.extra)).get(0x5455, b'')
        exact = len(ut) == 5 and struct.unpack('<i', ut[1:5])[0] == int(os.stat('src/' + i.filename).st_mtime)
        print(i.filename, i.create_system, oct(i.external_attr >> 16), hex(i.external_attr & 0xFF),
              'same' if local == i.extra else 'differ', ut[:1].hex(), 'exact' if exact else 'inexact')
)");
    // Both headers hold one Unix time field: flags 1 (modification time only), the time.
    EXPECT_EQ(Folder.Output("python3 show.py"), "proj/ 3 0o40755 0x10 same 01 exact\n"
                                                "proj/empty/ 3 0o40750 0x10 same 01 exact\n"
                                                "proj/notes.txt 3 0o100640 0x20 same 01 exact\n"
                                                "proj/run.sh 3 0o100755 0x20 same 01 exact\n");
    // zipinfo names the origin and the mode as it does for zip's own archives.
    const std::string Info = Folder.Output("zipinfo k.zip proj/run.sh");
    EXPECT_NE(Info.find("-rwxr-xr-x"), std::string::npos) << Info;
    EXPECT_NE(Info.find(" unx "), std::string::npos) << Info;
    ASSERT_EQ(Folder.Run("unzip -q k.zip -d unzipped"), 0);
    EXPECT_EQ(StatOf(Folder / "unzipped/proj/run.sh").st_mtim.tv_sec, ScriptTime);
    EXPECT_EQ(StatOf(Folder / "unzipped/proj/run.sh").st_mode & 07777, 0755u);
}

// Modes an archive may carry for a regular file, a link and files without the
// type bits: only the permission bits reach the disk, a link entry stays a
// plain file holding its text, as before.
TEST(UnixDetails, SetIdAndStickyBitsAndLinksAreNeverRestored) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
    TTempFolder Folder;
    Folder.Write("make.py", R"(import zipfile
with zipfile.ZipFile('modes.zip', 'w') as z:
    for name, mode in [('suid', 0o104755), ('sgid', 0o102750), ('sticky', 0o101777), ('plain', 0o100600),
                       ('bare', 0o644), ('link', 0o120777)]:
        i = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
        i.create_system = 3
        i.external_attr = mode << 16
        z.writestr(i, 'target' if name == 'link' else name)
)");
    ASSERT_EQ(Folder.Run("python3 make.py"), 0);
    ASSERT_EQ(Folder.Run("'" + Tool + "' x modes.zip -q -d out"), 0);
    const struct {
        const char* Name;
        unsigned Mode;
    } Cases[] = {{"suid", 0755}, {"sgid", 0750}, {"sticky", 0777}, {"plain", 0600}, {"bare", 0644}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const struct stat Info = StatOf(Folder / (std::string("out/") + Case.Name));
        EXPECT_TRUE(S_ISREG(Info.st_mode));
        EXPECT_EQ(Info.st_mode & 07777, Case.Mode);
    }
    const struct stat Link = StatOf(Folder / "out/link");
    EXPECT_TRUE(S_ISREG(Link.st_mode));
    EXPECT_EQ(Link.st_mode & 07000, 0u);
    EXPECT_EQ(Folder.Read("out/link"), "target");
}

} // namespace
