// Extraction and testing of single items: the three decoding paths, password
// handling with its retry counts, the CRC check, refused items, and the
// extraction to a file through a temporary file.
#include "ItemHooks.h"
#include "PeerTools.h"
#include "SharedFixtures.h"
#include "tests/support/CraftedZip.h"
#include "tests/support/PasswordCheck.h"

#include "archive/Errors.h"
#include "deflate/ZipCrypt.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "zip/ZipRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

using SharedFixtures::kLegacy;

// ASSERT_EQ returns from this helper only. The failure is recorded with the command and its
// output, but the calling test runs on.
void MustRun(const TTempFolder& Folder, const std::string& Command) {
    const TRunResult Result = RunTool(Folder.Host(), Command);
    ASSERT_EQ(Result.ExitCode, 0) << Command << "\n" << Result.Output;
}

// Changes Count bytes at Offset of a file.
void Patch(const std::string& HostName, size_t Offset, const std::string& Bytes) {
    // The new bytes replace the same number of old ones, so the file keeps its length and offsets
    // worked out beforehand stay valid for everything behind them.
    std::string Data = ReadFile(HostName);
    Data.replace(Offset, Bytes.size(), Bytes);
    WriteFile(HostName, Data);
}

// Returns the first match of the central record signature, so these four bytes must not occur
// earlier in the item's data. For a one-item archive that match is the record of the item.
size_t CentralRecordOffset(const std::string& HostName) {
    return ReadFile(HostName).find("PK\x01\x02");
}

// Makes Name with Command again until its first item rejects every password
// of Wrong (its encryption header is random).
void RemakeUntilRejected(const TTempFolder& Folder, const std::string& Name, const std::string& Command,
                         std::initializer_list<std::string> Wrong) {
    // The header check covers only a byte or two, so now and then a wrong password passes by
    // chance. Each new build draws another header, and fifty tries bound the loop.
    for (int Attempt = 0; Attempt < 50; ++Attempt) {
        // The zip tool updates an archive that already exists, so the old one is removed to get a
        // fresh build.
        std::filesystem::remove(Folder.Host(Name));
        MustRun(Folder, Command);
        if (PasswordCheck::FirstItemRejectsAll(Folder.Host(Name), Wrong)) return;
    }
    FAIL() << Name << " kept accepting a wrong password";
}

// The first item of a legacy fixture, encrypted with Password, as a new
// archive.
void WriteEncryptedLegacy(const std::string& Source, const std::string& Target, const std::string& Password) {
    TFileStream In(Source, fmOpenRead);
    TAbZipLocalFileHeader Local;
    // Reading the record leaves the stream at the item's data. The size must be present in the
    // local header, as it decides how much is read next.
    Local.ReadRecord(In);
    std::string Data(Local.CompressedSize, '\0');
    In.ReadBuffer(Data.data(), static_cast<int32_t>(Data.size()));

    TAbZipKeys Keys;
    Keys.Init(Password);
    // Builds the 12-byte encryption header: ten fixed bytes, then the two high bytes of the CRC
    // that a password is checked against. A CRC of 0x12345678 adds 34 and then 12.
    std::string Sealed = "abcdefghij";
    Sealed.push_back(static_cast<char>(Local.CRC32 >> 16));
    Sealed.push_back(static_cast<char>(Local.CRC32 >> 24));
    Sealed += Data;
    // Header and data go through in one run because the key state after each byte feeds the next;
    // encrypting the data with fresh keys would make it undecodable.
    Keys.Encrypt(reinterpret_cast<uint8_t*>(Sealed.data()), static_cast<int32_t>(Sealed.size()));

    Local.GeneralPurposeBitFlag |= AbZipFlagEncrypted;
    // The compressed size counts the encryption header too, so 100 bytes of data become 112.
    Local.CompressedSize = static_cast<uint32_t>(Sealed.size());
    TAbZipDirectoryFileHeader Central;
    // Copies only the part that both kinds of header share. The signature fields are set after it
    // so that they end up with the central record's value.
    static_cast<TAbZipFileHeader&>(Central) = Local;
    Central.Signature = AbZipCentralDirectorySignature;
    Central.ValidSignature = AbZipCentralDirectorySignature;
    Central.VersionMadeBy = 20;

    TFileStream Out(Target, fmCreate);
    Local.WriteRecord(Out);
    Out.WriteBuffer(Sealed.data(), static_cast<int32_t>(Sealed.size()));
    TAbZipDirectoryFileFooter End;
    End.DirectoryOffset = static_cast<uint32_t>(Out.Position());
    Central.WriteRecord(Out);
    // The end record needs the directory's start and length, so the position is taken once before
    // and once after the central record is written.
    End.DirectorySize = static_cast<uint32_t>(Out.Position()) - End.DirectoryOffset;
    End.EntriesOnDisk = End.TotalEntries = 1;
    End.WriteRecord(Out);
}

TEST(Extract, LegacyItemsThroughTheArchive) {
    if (!SharedFixtures::HaveLegacy()) GTEST_SKIP() << SharedFixtures::Missing();
    const std::string First = ReadFile(kLegacy + "first.txt");
    for (const char* Name :
         {"shrink.zip", "reduce.zip", "implode.zip", "implode_ibin.zip", "implode_validate.zip"}) {
        SCOPED_TRACE(Name);
        auto Archive = Open(InternalPath(kLegacy + Name).value());
        for (int32_t I = 0; I < Archive->Count(); ++I) {
            const std::string Bytes = Extract(*Archive, I);
            EXPECT_EQ(CrcOf(Bytes), ItemAt(*Archive, I).GetCRC32());
            // The comparison with first.txt is made only where a lone item has that file's size;
            // the other items are judged by their CRC.
            if (Archive->Count() == 1 &&
                ItemAt(*Archive, 0).GetUncompressedSize() == static_cast<int64_t>(First.size())) {
                EXPECT_EQ(Bytes, First);
            }
            // Testing runs the same items without giving back any bytes, so all it can show is
            // that nothing is raised.
            EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, I)));
        }
    }
}

// PasswordRetries is 3. Stored and deflated items verify the header themselves:
// an empty answer is an abort, and a deflated item never tries the answer to
// the last request. Legacy items leave it all to their decryptor, which tries
// whatever it is given.
TEST(Extract, PasswordRequestsAndTheirLimits) {
    SKIP_WITHOUT_PEER_TOOLS();
    if (!SharedFixtures::HaveLegacy()) GTEST_SKIP() << SharedFixtures::Missing();
    TTempFolder Folder;
    const std::string Plain = TextBytes(5000);
    WriteFile(Folder.Host("a.txt"), Plain);
    // Both wrong passwords of the table have to fail at the header. One that passed by chance
    // would end the requests early and fail on the data instead.
    RemakeUntilRejected(Folder, "stored.zip", "zip -q -0 -P secret stored.zip a.txt", {"wrong", "bad"});
    RemakeUntilRejected(Folder, "deflated.zip", "zip -q -6 -P secret deflated.zip a.txt", {"wrong", "bad"});
    // This header is built from fixed bytes, so it comes out the same in every run and needs no
    // remaking.
    WriteEncryptedLegacy(kLegacy + "shrink.zip", Folder.Host("legacy.zip"), "secret");

    enum TOutcome { kOk, kInvalidPassword, kUserAbort };
    // One extraction: the password set beforehand, the answers given on request, the expected
    // result and how often the handler must have been called. An empty list of answers means that
    // no handler is installed.
    struct TCase {
        const char* Archive;
        const char* Password;
        std::vector<std::string> Answers; // the last one repeats
        TOutcome Outcome;
        size_t Requests;
    };
    // Take the answers bad, bad, secret after a wrong start. The stored item tries the third
    // answer and succeeds; the deflated one asks for it but gives up without trying it, so both
    // count three requests. An archive that starts without a password is asked once only: an empty
    // answer then counts as an invalid password, not as an abort, while the right one succeeds.
    // The legacy item treats an empty answer as one more wrong password and asks again.
    const TCase Cases[] = {
        {"stored.zip", "secret", {}, kOk, 0},
        {"deflated.zip", "secret", {}, kOk, 0},
        {"legacy.zip", "secret", {}, kOk, 0},
        {"stored.zip", "wrong", {"bad", "secret"}, kOk, 2},
        {"deflated.zip", "wrong", {"bad", "secret"}, kOk, 2},
        {"legacy.zip", "wrong", {"bad", "secret"}, kOk, 2},
        {"stored.zip", "wrong", {"bad", "bad", "secret"}, kOk, 3},
        {"deflated.zip", "wrong", {"bad", "bad", "secret"}, kInvalidPassword, 3},
        {"stored.zip", "wrong", {"bad"}, kInvalidPassword, 3},
        {"deflated.zip", "wrong", {"bad"}, kInvalidPassword, 3},
        {"legacy.zip", "wrong", {"bad"}, kInvalidPassword, 3},
        {"stored.zip", "wrong", {""}, kUserAbort, 1},
        {"deflated.zip", "wrong", {""}, kUserAbort, 1},
        {"legacy.zip", "wrong", {"", "secret"}, kOk, 2},
        {"stored.zip", "", {""}, kInvalidPassword, 1},
        {"deflated.zip", "", {""}, kInvalidPassword, 1},
        {"deflated.zip", "", {"secret"}, kOk, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << Case.Archive << " '" << Case.Password << "' answers " << Case.Answers.size());
        // Each case opens the archive anew, so no password or handler carries over from the case
        // before.
        auto Archive = Open(Folder.Internal(Case.Archive));
        Archive->SetPassword(Case.Password);
        size_t Requests = 0;
        // The check also protects the index below, where size() - 1 would wrap around for an empty
        // list.
        if (!Case.Answers.empty())
            Archive->OnNeedPassword = [&](TObject* Sender, std::string& NewPassword) {
                EXPECT_EQ(Sender, Archive.get());
                NewPassword = Case.Answers[std::min(Requests, Case.Answers.size() - 1)];
                ++Requests;
            };
        switch (Case.Outcome) {
        case kOk: {
            const std::string Bytes = Extract(*Archive, 0);
            EXPECT_EQ(CrcOf(Bytes), ItemAt(*Archive, 0).GetCRC32());
            break;
        }
        case kInvalidPassword:
            EXPECT_THROW(Extract(*Archive, 0), EAbZipInvalidPassword);
            break;
        case kUserAbort:
            EXPECT_THROW(Extract(*Archive, 0), EAbUserAbort);
            break;
        }
        // Checked after failures as well, so a case that throws must also have asked the right
        // number of times.
        EXPECT_EQ(Requests, Case.Requests);
    }
}

TEST(Extract, RefusedItems) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteFile(Folder.Host("a.txt"), TextBytes(3000));
    MustRun(Folder, "zip -q -0 base.zip a.txt");
    const std::string Base = Folder.Host("base.zip");
    const std::string Bytes = ReadFile(Base);
    // The local header has 30 fixed bytes, followed by the name and the extra field, whose lengths
    // stand at 26 and 28. A 5-byte name and a 28-byte extra field put the data at 63. Only the low
    // byte of each length is read, which is enough below 256.
    const size_t DataOffset = 30 + static_cast<uint8_t>(Bytes[26]) + static_cast<uint8_t>(Bytes[28]);
    // The data is stored as it is, so finding the text here proves the offset before anything is
    // patched.
    ASSERT_EQ(Bytes.substr(DataOffset, 6), TextBytes(6));

    struct TCase {
        const char* Name;
        size_t Offset;
        std::string Bytes;
    };
    // The patches hit a data byte, the method in the local header (97) and the version needed in
    // the central record (64). The explicit length of 2 keeps the zero byte, which would otherwise
    // end the string.
    const TCase Cases[] = {
        {"crc.zip", DataOffset + 100, "#"},
        {"method.zip", 8, std::string("\x61\x00", 2)},
        {"version.zip", CentralRecordOffset(Base) + 6, std::string("\x40\x00", 2)},
    };
    for (const TCase& Case : Cases) {
        std::filesystem::copy_file(Base, Folder.Host(Case.Name));
        Patch(Folder.Host(Case.Name), Case.Offset, Case.Bytes);
    }
    auto Crc = Open(Folder.Internal("crc.zip"));
    EXPECT_THROW(Extract(*Crc, 0), EAbZipBadCRC);
    EXPECT_THROW(TestItemData(*Crc, ItemAt(*Crc, 0)), EAbZipBadCRC);
    int Failures = 0;
    // With a handler set, the failure is delivered to it instead of being raised, so the same
    // Extract call that threw above now returns normally.
    Crc->OnProcessItemFailure = [&](TObject* Sender, TAbArchiveItem* Item, TAbProcessType Process,
                                    TAbErrorClass Class, int32_t Code, std::exception_ptr Failure) {
        ++Failures;
        // The exception arrives as a pointer, and rethrowing it is the way to check its type.
        EXPECT_THROW(std::rethrow_exception(Failure), EAbZipBadCRC);
        EXPECT_EQ(Sender, Crc.get());
        EXPECT_EQ(Item, &ItemAt(*Crc, 0));
        EXPECT_EQ(Process, prExtract);
        EXPECT_EQ(Class, errArchive);
        EXPECT_EQ(Code, 23);
    };
    EXPECT_NO_THROW(Extract(*Crc, 0));
    EXPECT_EQ(Failures, 1);

    auto Method = Open(Folder.Internal("method.zip"));
    EXPECT_THROW(Extract(*Method, 0), EAbZipInvalidMethod);
    auto Version = Open(Folder.Internal("version.zip"));
    EXPECT_THROW(Extract(*Version, 0), EAbZipVersion);
    // The version is refused in testing as well as in extraction.
    EXPECT_THROW(TestItemData(*Version, ItemAt(*Version, 0)), EAbZipVersion);
}

TEST(Extract, TestComparesLocalHeaderWithCentralRecord) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteFile(Folder.Host("a.txt"), TextBytes(3000));
    // Info-ZIP writes longer extra fields locally; reading from a pipe it
    // defers the CRC and sizes to a data descriptor.
    MustRun(Folder, "zip -q base.zip a.txt && cat a.txt | zip -q -fz- - - | cat > piped.zip");
    std::filesystem::copy_file(Folder.Host("base.zip"), Folder.Host("time.zip"));
    // The local time's low byte, flipped: setting a fixed value would leave it unchanged now and then.
    const char Time = ReadFile(Folder.Host("time.zip"))[10];
    // Offset 10 of the local header is the low byte of the time. Inverting every bit gives a
    // different value whatever the byte was.
    Patch(Folder.Host("time.zip"), 10, std::string(1, static_cast<char>(~Time)));
    for (const char* Name : {"base.zip", "piped.zip"}) {
        auto Archive = Open(Folder.Internal(Name));
        EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, 0))) << Name;
    }
    auto Changed = Open(Folder.Internal("time.zip"));
    EXPECT_THROW(TestItemData(*Changed, ItemAt(*Changed, 0)), EAbZipInvalidLFH);
    // The changed time matters to testing only; extraction does not compare the two headers and
    // still succeeds.
    EXPECT_NO_THROW(Extract(*Changed, 0));
}

// Files in the temporary folder, which the test points at a folder of its own
// (through TMPDIR, which only the POSIX backend reads; its tests skip on Windows).
class TPrivateTempDir {
public:
    // Remembers the present TMPDIR, turning an unset variable into an empty string because a
    // std::string cannot be made from a null pointer. The folder is created before the variable
    // points at it, and its parent must already exist.
    explicit TPrivateTempDir(const std::string& HostDir)
        : FOld(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
        std::filesystem::create_directory(HostDir);
#ifndef _WIN32
        setenv("TMPDIR", HostDir.c_str(), 1);
#endif
        FDir = HostDir;
    }
    // Puts the environment back for later tests in the same process. An empty FOld stands for a
    // variable that was not set, so it is removed, not set to an empty value. The folder itself is
    // not deleted.
    ~TPrivateTempDir() {
#ifndef _WIN32
        if (FOld.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", FOld.c_str(), 1);
#endif
    }
    // Counts the direct entries of the folder at the moment of the call, without descending into
    // subfolders.
    size_t Count() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(FDir), {}));
    }

private:
    std::string FOld;
    std::string FDir;
};

TEST(ExtractToFile, WritesTheFileWithTheItemsTimeStamp) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const std::string Plain = TextBytes(70000);
    WriteFile(Folder.Host("a.txt"), Plain);
    // The file gets its date before it is zipped, so the archive carries that date. Its even
    // seconds can be held exactly by DOS time, which the final comparison of write times needs.
    MustRun(Folder, "touch -d '2001-02-03 04:05:06' a.txt && zip -q -P secret "
                    "a.zip a.txt && mkdir out");
    // Has to exist before extraction starts, as that is when the temporary folder would be looked
    // up.
    TPrivateTempDir Temp(Folder.Host("tmp"));
    auto Archive = Open(Folder.Internal("a.zip"));
    Archive->SetBaseDirectory(Folder.Internal("out"));
    Archive->SetPassword("secret");
    // The bytes go to a temporary file beside the target (unnamed where the
    // file system allows), never to the temporary folder, and the target
    // appears only when complete.
    size_t TempFilesSeen = 0;
    size_t OutFilesSeen = 0;
    bool TargetSeenEarly = false;
    // Progress calls are the only chance to look at the folders while extraction is running. The
    // largest counts are kept, so a file that appears and vanishes between the first and last call
    // still shows.
    Archive->OnArchiveItemProgress = [&](TObject*, TAbArchiveItem*, uint8_t, bool&) {
        TempFilesSeen = std::max(TempFilesSeen, Temp.Count());
        OutFilesSeen = std::max(
            OutFilesSeen,
            static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Folder.Host("out")), {})));
        TargetSeenEarly = TargetSeenEarly || std::filesystem::exists(Folder.Host("out/a.txt"));
    };
    ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt");
    EXPECT_EQ(TempFilesSeen, 0u);
    // One entry is the temporary file under a name; there is none when it is unnamed.
    EXPECT_LE(OutFilesSeen, 1u);
    EXPECT_FALSE(TargetSeenEarly);
    EXPECT_EQ(ReadFile(Folder.Host("out/a.txt")), Plain);
    EXPECT_EQ(std::filesystem::last_write_time(Folder.Host("out/a.txt")),
              std::filesystem::last_write_time(Folder.Host("a.txt")));
    EXPECT_EQ(Temp.Count(), 0u);
}

TEST(ExtractToFile, FailureLeavesNoFileBehind) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteFile(Folder.Host("a.txt"), TextBytes(70000));
    // The password must fail at the header, or the exception would be a CRC failure instead of the
    // expected one.
    RemakeUntilRejected(Folder, "a.zip", "zip -q -P secret a.zip a.txt", {"wrong"});
    MustRun(Folder, "mkdir out");
    TPrivateTempDir Temp(Folder.Host("tmp"));
    auto Archive = Open(Folder.Internal("a.zip"));
    Archive->SetBaseDirectory(Folder.Internal("out"));
    Archive->SetPassword("wrong");
    EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt"), EAbZipInvalidPassword);
    EXPECT_FALSE(std::filesystem::exists(Folder.Host("out/a.txt")));
    EXPECT_EQ(Temp.Count(), 0u);

    // A file already there stays as it was when decoding fails, and when the
    // overwrite is declined.
    WriteFile(Folder.Host("out/a.txt"), "older");
    // Overwriting is allowed here, so it is the failed decoding alone that must leave the older
    // file in place.
    Archive->OnConfirmOverwrite = [](std::string&, bool& Confirm) { Confirm = true; };
    EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt"), EAbZipInvalidPassword);
    EXPECT_EQ(ReadFile(Folder.Host("out/a.txt")), "older");
    Archive->SetPassword("secret");
    // Now the password is right and decoding could succeed, so only the declined answer keeps the
    // older file. Declining raises nothing.
    Archive->OnConfirmOverwrite = [](std::string&, bool& Confirm) { Confirm = false; };
    ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt");
    EXPECT_EQ(ReadFile(Folder.Host("out/a.txt")), "older");
    EXPECT_EQ(Temp.Count(), 0u);
}

} // namespace

namespace {

// An abort asked for while inflating is an abort: no CRC failure, no file,
// no temporary file, and progress never goes past 100.
TEST(ExtractToFile, AnAbortWhileInflatingIsAnAbort) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    // Large enough for inflating to report progress at least twice, which the abort below needs.
    WriteFile(Folder.Host("a.txt"), TextBytes(3000000));
    MustRun(Folder, "zip -q -6 a.zip a.txt && mkdir out");
    auto Archive = Open(Folder.Internal("a.zip"));
    // Makes sure the item is really inflated; a stored item would take another path.
    ASSERT_EQ(ItemAt(*Archive, 0).CompressionMethod(), 8);
    Archive->SetBaseDirectory(Folder.Internal("out"));
    int Highest = 0;
    int Reports = 0;
    bool CrcReported = false;
    Archive->OnArchiveItemProgress = [&](TObject*, TAbArchiveItem*, uint8_t Progress, bool& Abort) {
        Highest = std::max<int>(Highest, Progress);
        // Asks for the abort on the second report only. The count of 2 checked afterwards shows
        // that no report follows it.
        Abort = ++Reports == 2;
    };
    Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int32_t,
                                        std::exception_ptr) { CrcReported = true; };
    EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt"), EAbUserAbort);
    EXPECT_EQ(Reports, 2);
    // The output is incomplete at this point, so its CRC cannot match; the abort must win over
    // that check.
    EXPECT_FALSE(CrcReported);
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Host("out")));

    // The same archive object is used again after the abort, so its status goes back to idle
    // first. The new handler no longer aborts, and Highest carries over, so the limit of 100
    // covers both runs.
    Archive->SetStatus(asIdle);
    Archive->OnArchiveItemProgress = [&](TObject*, TAbArchiveItem*, uint8_t Progress, bool&) {
        Highest = std::max<int>(Highest, Progress);
    };
    ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt");
    EXPECT_EQ(ReadFile(Folder.Host("out/a.txt")), ReadFile(Folder.Host("a.txt")));
    EXPECT_LE(Highest, 100);
}

// What the merge run extracts goes through the same path: a link where the
// file or one of its folders goes is refused, whatever the overwrite answer,
// and an item failing its CRC check never replaces the file already there.
TEST(ExtractToFile, NeverThroughALinkAndNeverOverAGoodFile) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    // The content is intact but the recorded CRC is wrong, so this item decodes fully and fails
    // only at the final check.
    CraftedZip::TEntry Bad{"dir/c.txt", "damaged"};
    Bad.Crc = 99;
    WriteFile(Folder.Host("a.zip"),
              CraftedZip::Build({{"a.txt", "archived"}, {"dir/b.txt", "archived"}, Bad}));
    // The first link stands where the file itself goes, the second where its folder goes. Link
    // targets are resolved from inside out, so ../target.txt is the file beside that folder.
    MustRun(Folder, "mkdir out outside && echo precious > target.txt && ln -s ../target.txt out/a.txt && "
                    "ln -s ../outside out/dir");
    auto Archive = Open(Folder.Internal("a.zip"));
    Archive->SetBaseDirectory(Folder.Internal("out"));
    Archive->SetExtractOptions(eoCreateDirs | eoRestorePath);
    // Every overwrite is confirmed, so the refusals below cannot come from a declined answer.
    Archive->OnConfirmOverwrite = [](std::string&, bool& Confirm) { Confirm = true; };
    EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt"), EInOutError);
    EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 1), "dir/b.txt"), EInOutError);
    EXPECT_EQ(ReadFile(Folder.Host("target.txt")), "precious\n");
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Host("outside")));

    // Removes the link itself and not the folder it points to, which clears the name for the real
    // folder made next.
    std::filesystem::remove(Folder.Host("out/dir"));
    WriteFile(Folder.Host("c.txt"), "good");
    MustRun(Folder, "mkdir out/dir && cp c.txt out/dir/c.txt");
    EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 2), "dir/c.txt"), EAbZipBadCRC);
    bool Reported = false;
    // With this handler the CRC failure is reported as code 23 and the call returns normally. The
    // good file has to survive this way of failing as well as the exception before it.
    Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass,
                                        int32_t Code, std::exception_ptr) { Reported = Code == 23; };
    ExtractItemToFile(*Archive, ItemAt(*Archive, 2), "dir/c.txt");
    EXPECT_TRUE(Reported);
    EXPECT_EQ(ReadFile(Folder.Host("out/dir/c.txt")), "good");
    // The listing holds the old file alone, so neither failed extraction left a temporary file
    // beside the target.
    EXPECT_EQ(RunTool(Folder.Host("out/dir"), "ls").Output, "c.txt\n");
}

} // namespace
