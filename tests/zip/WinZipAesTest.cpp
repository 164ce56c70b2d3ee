// WinZip AES items: written in every strength over every method, they read
// back and 7-Zip tests them; the password verifier and the retry requests; an
// item whose authentication code fails never becomes a file; AE-1 items keep
// their CRC check; the extra field is read strictly and replaced cleanly.
#include "ItemHooks.h"
#include "PeerTools.h"
#include "tests/support/PasswordCheck.h"

#include "archive/Errors.h"
#include "platform/Exceptions.h"
#include "zip/WinZipAes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

// Each test writes an encrypted archive into its own temporary folder with WriteArchive, then
// opens the file anew and extracts or tests its items, so nothing held in memory by the writing
// archive can help the reading one. Tests about damage or foreign fields load the archive's bytes
// in between, find a record by its signature, and change bytes at fixed offsets from it. The
// password below is shared by writing, reading and the peers' command lines.
const std::string kPassword = "secret";

// Writes Files (name, contents) into Name of Folder, encrypted as asked (as
// by default when not given).
void WriteArchive(const TTempFolder& Folder, const std::string& Name,
                  const std::vector<std::pair<std::string, std::string>>& Files, TAbZipSupportedMethod Method,
                  std::optional<TAbZipEncryptionMethod> Encryption) {
    // WriteRejectingArchive may call this several times with one name, so an earlier archive is
    // removed first. Removing a file that isn't there is no error.
    std::filesystem::remove(Folder.Host(Name));
    auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal(Name), fmCreate);
    Install(*Archive);
    // Items are added by their full path in the temporary folder; the option is there so that they
    // are stored under bare names such as a.txt.
    Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
    Archive->Load();
    Archive->SetCompressionMethodToUse(Method);
    Archive->SetDeflationOption(doNormal);
    Archive->SetPassword(kPassword);
    // With no value given the setter isn't called at all, which is how the last test sees what a
    // password does by itself.
    if (Encryption) Archive->SetEncryptionMethod(*Encryption);
    for (const auto& [File, Contents] : Files) {
        // The source files stay in the folder beside the archive, so a test that extracts to disk
        // needs another directory to tell its output from them.
        WriteFile(Folder.Host(File), Contents);
        Archive->Add(Archive->NewItem(Folder.Internal(File)));
    }
    Archive->Save();
}

// A one-item AES archive whose verifier refuses "wrong".
void WriteRejectingArchive(const TTempFolder& Folder, const std::string& Name, const std::string& Contents,
                           TAbZipSupportedMethod Method) {
    // The verifier is only two bytes long, so about one salt in 65536 lets a wrong password
    // through. Writing the archive again gives a new salt and with it a new verifier.
    for (int Attempt = 0; Attempt < 20; ++Attempt) {
        WriteArchive(Folder, Name, {{"a.txt", Contents}}, Method, emAes256);
        if (PasswordCheck::FirstItemRejectsAll(Folder.Host(Name), {"wrong"})) return;
    }
    FAIL() << "the verifier kept accepting a wrong password";
}

// Reads two bytes, low byte first: 01 99 gives 0x9901. Each char is made unsigned first, since a
// signed 0x99 would spread its sign bit over the high byte. At + 1 must lie inside Bytes.
uint16_t Word(const std::string& Bytes, size_t At) {
    return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[At]) | static_cast<uint8_t>(Bytes[At + 1]) << 8);
}

// Where the first item's data starts (after its local header).
size_t FirstDataOffset(const std::string& Zip) {
    // A local header has 30 fixed bytes, with the name's length at 26 and the extra field's at 28.
    // A 5-byte name and an 11-byte extra field put the data at 46.
    return 30 + size_t{Word(Zip, 26)} + Word(Zip, 28);
}

TEST(WinZipAes, ItemsReadBackInEveryStrengthAndMethod) {
    const std::string Text = TextBytes(150000);
    const std::string Noise = NoiseBytes(5000, 7);
    const struct {
        TAbZipSupportedMethod Choice;
        // The number expected inside the AES field, since the item's own method field holds
        // kAesMethod whatever the compression.
        uint16_t Number;
    } Methods[] = {{smStored, 0}, {smDeflated, 8}, {smDeflate64, 9}, {smBzip2, 12},
                   {smLzma, 14},  {smXz, 95},      {smZstd, 93}};
    for (const TAbZipEncryptionMethod Strength : {emAes128, emAes192, emAes256}) {
        for (const auto& Method : Methods) {
            SCOPED_TRACE("strength " + std::to_string(Strength) + ", method " +
                         std::to_string(Method.Number));
            TTempFolder Folder;
            WriteArchive(Folder, "a.zip", {{"text.txt", Text}, {"noise.bin", Noise}, {"empty.txt", ""}},
                         Method.Choice, Strength);
            auto Archive = Open(Folder.Internal("a.zip"));
            Archive->SetPassword(kPassword);
            for (int32_t I = 0; I < Archive->Count(); ++I) {
                const TAbZipItem& Item = ItemAt(*Archive, I);
                EXPECT_EQ(Item.CompressionMethod(), kAesMethod);
                EXPECT_GE(Item.VersionNeededToExtract(), kAesVersionNeeded);
                // Comparing both bits at once demands that the item is marked encrypted and also
                // that it has no data descriptor.
                EXPECT_EQ(Item.GeneralPurposeBitFlag() & (AbZipFlagEncrypted | AbZipFlagDataDescriptor),
                          AbZipFlagEncrypted);
                // Version 2 of the format, checked below, leaves the CRC out, so the header tells
                // nothing about the plain contents.
                EXPECT_EQ(Item.GetCRC32(), 0u);
                const auto Field = ReadAesField(Item.ExtraField());
                ASSERT_TRUE(Field);
                EXPECT_EQ(Field->VendorVersion, 2);
                EXPECT_EQ(Field->Strength, Strength);
                // An empty file is expected as stored whatever was asked for, while noise.bin must
                // keep the chosen method: under bzip2 the three items give 12, 12 and 0.
                EXPECT_EQ(Field->Method, Item.GetUncompressedSize() == 0 ? 0 : Method.Number);
            }
            EXPECT_EQ(Extract(*Archive, 0), Text);
            EXPECT_EQ(Extract(*Archive, 1), Noise);
            EXPECT_EQ(Extract(*Archive, 2), "");
            if (kPeerToolsRun) {
                // The password stands unquoted in the command line, so kPassword must stay free of
                // spaces and shell characters.
                const TRunResult Peer = RunTool(Folder.Host(), "7zz t -bd -p" + kPassword + " a.zip");
                EXPECT_EQ(Peer.ExitCode, 0) << Peer.Output;
            }
        }
    }
}

// The verifier refuses a wrong password before any decoding; the request
// event is asked as for the traditional encryption, up to PasswordRetries.
TEST(WinZipAes, WrongPasswordsAndRequests) {
    TTempFolder Folder;
    const std::string Text = TextBytes(20000);
    WriteRejectingArchive(Folder, "a.zip", Text, smDeflated);
    const struct {
        std::string Password;
        std::vector<std::string> Answers;
        bool Succeeds;
        // How often the event must have been raised by the end. A lone "wrong" answer gives 3,
        // which is the limit in force here, as the test sets none itself.
        size_t Requests;
    } Cases[] = {
        {"wrong", {}, false, 0},
        {"", {}, false, 0},
        {"wrong", {kPassword}, true, 1},
        {"", {kPassword}, true, 1},
        {"wrong", {"wrong", "wrong", kPassword}, true, 3},
        {"wrong", {"wrong"}, false, 3},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE("'" + Case.Password + "' then " + std::to_string(Case.Answers.size()) + " answers");
        auto Archive = Open(Folder.Internal("a.zip"));
        Archive->SetPassword(Case.Password);
        size_t Requests = 0;
        // Without answers no handler is set, and the wrong or empty password must then fail with
        // no request made.
        if (!Case.Answers.empty())
            Archive->OnNeedPassword = [&](TObject*, std::string& NewPassword) {
                // The index stops at the last answer, so {"wrong"} is given for requests 0, 1 and
                // 2 while Requests goes on counting to 3. The check above for an empty list keeps
                // size() - 1 from wrapping round.
                NewPassword = Case.Answers[std::min(Requests++, Case.Answers.size() - 1)];
            };
        if (Case.Succeeds)
            EXPECT_EQ(Extract(*Archive, 0), Text);
        else
            EXPECT_THROW(Extract(*Archive, 0), EAbZipInvalidPassword);
        EXPECT_EQ(Requests, Case.Requests);
    }
}

// AE-2 items have no CRC: only the authentication code stands between
// altered data and the disk. The file is decoded into a temporary file that
// is dropped, so neither a new file nor a change to an older one appears.
TEST(WinZipAes, AnItemFailingItsAuthenticationNeverReachesTheDisk) {
    // With a 10-byte code at the end, FromEnd 1 hits the code's last byte, 11 the last byte of
    // encrypted content just before it, and the larger values land deeper in the content.
    const struct {
        const char* What;
        TAbZipSupportedMethod Method;
        // Offset from the end of the item's data (the code is its last 10 bytes).
        size_t FromEnd;
    } Cases[] = {
        {"stored data", smStored, 500},
        {"last stored byte", smStored, 11},
        {"authentication code", smStored, 1},
        {"deflated data", smDeflated, 200},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTempFolder Folder;
        const std::string Text = TextBytes(30000);
        WriteArchive(Folder, "a.zip", {{"a.txt", Text}}, Case.Method, emAes256);
        std::string Zip = ReadFile(Folder.Host("a.zip"));
        // The archive has one item and no data descriptor, so its data ends exactly where the
        // first central record begins.
        const size_t DataEnd = Zip.find("PK\x01\x02");
        // Flipping one bit changes the byte whatever its value was, which writing a fixed byte
        // would not ensure.
        Zip[DataEnd - Case.FromEnd] ^= 0x20;
        WriteFile(Folder.Host("a.zip"), Zip);
        // The source a.txt lies in the folder itself, so extraction goes to a separate directory
        // where its presence means something.
        std::filesystem::create_directory(Folder.Host("out"));
        auto Archive = Open(Folder.Internal("a.zip"));
        Archive->SetPassword(kPassword);
        Archive->SetBaseDirectory(Folder.Internal("out"));
        EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt"), Exception);
        EXPECT_FALSE(std::filesystem::exists(Folder.Host("out/a.txt")));
        WriteFile(Folder.Host("out/a.txt"), "older");
        // Overwriting is agreed to, so the older file can survive only because the item failed,
        // not because the overwrite was declined.
        Archive->OnConfirmOverwrite = [](std::string&, bool& Confirm) { Confirm = true; };
        EXPECT_THROW(ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt"), Exception);
        EXPECT_EQ(ReadFile(Folder.Host("out/a.txt")), "older");
        // Exactly one entry, the older a.txt, may be left; a forgotten temporary file in this
        // directory would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Host("out")), {}), 1);
        try {
            TestItemData(*Archive, ItemAt(*Archive, 0));
            ADD_FAILURE() << "the test passed";
        } catch (const Exception& E) {
            // Only stored items must name the code in the message. Changed deflated data may
            // already stop the decoder with an error of its own.
            if (Case.Method == smStored) {
                EXPECT_NE(E.Message().find("authentication code"), std::string::npos);
            }
        }
    }
}

// An AE-1 item keeps its CRC, which is checked beside the code.
TEST(WinZipAes, Ae1ItemsKeepTheirCrcCheck) {
    const std::string Text = TextBytes(10000);
    const struct {
        const char* What;
        bool RightCrc;
        bool Passes;
    } Cases[] = {{"AE-1 with its CRC", true, true}, {"AE-1 with CRC 0", false, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTempFolder Folder;
        WriteArchive(Folder, "a.zip", {{"a.txt", Text}}, smDeflated, emAes128);
        std::string Zip = ReadFile(Folder.Host("a.zip"));
        const size_t Central = Zip.find("PK\x01\x02");
        // The local header at 0 and the central record both carry the field and the CRC, so both
        // are patched alike. The authentication code covers just the encrypted data and still
        // matches afterwards.
        for (const size_t Record : {size_t{0}, Central}) {
            const size_t Field = Zip.find("\x01\x99\x07\x00", Record);
            // The vendor version follows the two-byte ID and two-byte size; changing it from 2 to
            // 1 makes the item AE-1. The CRC stays 0 unless it is filled in below, which gives the
            // failing case.
            Zip[Field + 4] = 1;
            if (Case.RightCrc) {
                const uint32_t Crc = CrcOf(Text);
                // The CRC is at 14 in a local header but at 16 in a central record, which has the
                // two-byte version made by in front.
                const size_t At = Record + (Record == 0 ? 14 : 16);
                for (int B = 0; B < 4; ++B) Zip[At + B] = static_cast<char>(Crc >> (8 * B));
            }
        }
        WriteFile(Folder.Host("a.zip"), Zip);
        auto Archive = Open(Folder.Internal("a.zip"));
        Archive->SetPassword(kPassword);
        if (Case.Passes)
            EXPECT_EQ(Extract(*Archive, 0), Text);
        else
            EXPECT_THROW(Extract(*Archive, 0), EAbZipBadCRC);
    }
}

// A data area too short for the salt, verifier and code, and a method 99
// item without a usable field, are refused with a message.
TEST(WinZipAes, ItemsWithoutRoomOrFieldAreRefused) {
    TTempFolder Folder;
    WriteArchive(Folder, "a.zip", {{"a.txt", "x"}}, smStored, emAes256);
    const std::string Good = ReadFile(Folder.Host("a.zip"));
    const size_t Central = Good.find("PK\x01\x02");
    const struct {
        const char* What;
        std::string Patched;
    } Cases[] = {
        {"strength 4",
         [&] {
             std::string Zip = Good;
             for (size_t At = Zip.find("\x01\x99\x07\x00"); At != std::string::npos;
                  At = Zip.find("\x01\x99\x07\x00", At + 1))
                 Zip[At + 8] = 4;
             return Zip;
         }()},
        {"compressed size below the overhead",
         [&] {
             std::string Zip = Good;
             // The low byte of the compressed size is at 18 locally and at 20 centrally. The true
             // size is 16 + 2 + 1 + 10 = 29; 20 is less than the 28 bytes of overhead alone.
             Zip[18] = Zip[Central + 20] = 20;
             return Zip;
         }()},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        WriteFile(Folder.Host("b.zip"), Case.Patched);
        auto Archive = Open(Folder.Internal("b.zip"));
        Archive->SetPassword(kPassword);
        EXPECT_THROW(Extract(*Archive, 0), EAbException);
    }
    // Confirms the layout the cases count on: a 16-byte salt, the 2-byte verifier, one byte of
    // content and the 10-byte code fill the room up to the central directory.
    EXPECT_EQ(FirstDataOffset(Good) + 16 + 2 + 1 + 10, Central);
}

TEST(WinZipAes, ExtraFieldIsReadStrictlyAndReplacedCleanly) {
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    // This is an unrelated field of 4 + 5 bytes that must come through untouched.
    const std::string Other = std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9);
    // The literal is split before "AE" because A and E are hex digits and would be taken into the
    // \x00 escape. The 7 data bytes are version 2, "AE", strength 3 and method 8.
    const std::string Aes = std::string("\x01\x99\x07\x00\x02\x00"
                                        "AE\x03\x08\x00",
                                        11);
    const struct {
        std::string Extra;
        std::optional<uint8_t> Strength;
    } Reads[] = {
        {Aes, 3},
        {Other + Aes, 3},
        {Aes.substr(0, 10), std::nullopt}, // cut short
        {std::string("\x01\x99\x07\x00\x02\x00"
                     "AX\x03\x08\x00",
                     11),
         std::nullopt}, // no "AE"
        {std::string("\x01\x99\x07\x00\x03\x00"
                     "AE\x03\x08\x00",
                     11),
         std::nullopt}, // vendor version 3
        {std::string("\x01\x99\x07\x00\x02\x00"
                     "AE\x00\x08\x00",
                     11),
         std::nullopt}, // strength 0
        {Other, std::nullopt},
    };
    for (const auto& Read : Reads) {
        const auto Field = ReadAesField(Read.Extra);
        EXPECT_EQ(Field ? std::optional<uint8_t>(Field->Strength) : std::nullopt, Read.Strength);
    }
    // No value removes the field and keeps the others.
    EXPECT_EQ(WithAesField(Aes + Other, std::nullopt), Other);
    // A new value takes the old field's place in content but not in position: it goes to the end,
    // after the other fields.
    EXPECT_EQ(WithAesField(Aes + Other, TAesField{2, 3, 8}), Other + Aes);
    // A single stray byte, too short to be a field header, is kept, and the new field is added
    // after it.
    EXPECT_EQ(WithAesField(Other + "\x01", TAesField{2, 3, 8}), Other + "\x01" + Aes);
}

// A password alone keeps the traditional encryption, which old readers know.
TEST(WinZipAes, ThePasswordAloneKeepsTheTraditionalEncryption) {
    TTempFolder Folder;
    WriteArchive(Folder, "a.zip", {{"a.txt", TextBytes(5000)}}, smDeflated, std::nullopt);
    auto Archive = Open(Folder.Internal("a.zip"));
    const TAbZipItem& Item = ItemAt(*Archive, 0);
    // The item shows its real method, deflate, where an AES item would show kAesMethod.
    EXPECT_EQ(Item.CompressionMethod(), 8);
    EXPECT_FALSE(ReadAesField(Item.ExtraField()));
    if (kPeerToolsRun) {
        const TRunResult Peer = RunTool(Folder.Host(), "unzip -tq -P " + kPassword + " a.zip");
        EXPECT_EQ(Peer.ExitCode, 0) << Peer.Output;
    }
}

} // namespace
