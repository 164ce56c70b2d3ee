// Traditional zip encryption: items encrypted by Info-ZIP and 7-Zip decrypt
// to their files, headers verify or not, round trips, and the legacy
// decoder's password retries.
#include "deflate/CryptStreams.h"
#include "deflate/ZDecoder.h"
#include "tests/support/PeerToolsSkip.h"

#include "PeerArchive.h"
#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <random>

namespace {
// Repeats a 60-byte line until Size is reached, then cuts the surplus, so the text may end
// mid-line: 70000 bytes hold 1166 whole lines and the first 40 bytes of another.
std::vector<uint8_t> SampleText(size_t Size) {
    std::vector<uint8_t> Text;
    const std::string Line = "INSERT INTO ELEVE VALUES(12,'DUPONT','Marie','2009-05-14')\r\n";
    while (Text.size() < Size) Text.insert(Text.end(), Line.begin(), Line.end());
    Text.resize(Size);
    return Text;
}

// Writing leaves the position at the end; without the step back to 0 a reader would find nothing.
TMemoryStream StreamOf(const std::vector<uint8_t>& Bytes) {
    TMemoryStream Stream;
    Stream.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    Stream.SetPosition(0);
    return Stream;
}

// Header and data encrypted with fixed filler, so that which passwords verify
// is the same on every run.
std::vector<uint8_t> FixedItem(const std::string& Password, uint32_t Verifier, const std::string& Data) {
    // Ten filler bytes, then the upper half of Verifier, low byte first: 0xA1B2C3D4 puts 0xB2 at
    // index 10 and 0xA1 at index 11. The lower half is not used, so a verifier ending in 0000
    // works as well.
    std::vector<uint8_t> Bytes = {1,
                                  2,
                                  3,
                                  4,
                                  5,
                                  6,
                                  7,
                                  8,
                                  9,
                                  10,
                                  static_cast<uint8_t>(Verifier >> 16),
                                  static_cast<uint8_t>(Verifier >> 24)};
    Bytes.insert(Bytes.end(), Data.begin(), Data.end());
    // Header and data go through one set of keys in a single call, since the cipher's keys change
    // with each byte: data encrypted from freshly initialised keys would not decrypt after the
    // header. Encrypt works in place.
    TAbZipKeys Keys;
    Keys.Init(Password);
    Keys.Encrypt(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    return Bytes;
}
} // namespace

TEST(ZipCrypt, PeerStoredItemsDecrypt) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Dir;
    const std::vector<uint8_t> Plain = SampleText(70000);
    peer::WriteFile(Dir / "plain.txt", Plain);
    // Both commands store the file without compression, so the decrypted bytes can be compared
    // with it directly, with no inflating in between.
    const struct {
        const char* Tool;
        const char* Archive;
        const char* Command;
    } Cases[] = {
        {"Info-ZIP", "info.zip", "zip -q -0 -P s3cret info.zip plain.txt"},
        {"7-Zip", "seven.zip", "7zz a -tzip -mx=0 -mem=ZipCrypto -ps3cret seven.zip plain.txt"},
    };
    for (const auto& Case : Cases) {
        ASSERT_TRUE(peer::Run(Dir, Case.Command)) << Case.Tool;
        const std::vector<peer::RawItem> Items = peer::ReadItems(Dir / Case.Archive);
        ASSERT_EQ(Items.size(), 1u) << Case.Tool;
        const peer::RawItem& Item = Items[0];
        // Bit 0 of an item's flags marks it as encrypted. Checking it first tells a tool that
        // ignored the password option from a decryption that went wrong.
        ASSERT_EQ(Item.Flags & 1, 1) << Case.Tool;

        // The item's data starts with its 12-byte encryption header. The decryptor consumes that
        // part itself, so the read below yields file bytes from the first one on.
        TMemoryStream Source = StreamOf(Item.Data);
        TAbDfDecryptStream Decrypt(Source, Item.Verifier(), "s3cret");
        ASSERT_TRUE(Decrypt.IsValid()) << Case.Tool;
        std::vector<uint8_t> Out(Plain.size());
        Decrypt.ReadBuffer(Out.data(), static_cast<int32_t>(Out.size()));
        EXPECT_EQ(Out, Plain) << Case.Tool;
    }
}

TEST(ZipCrypt, FailedVerificationRewindsForTheNextPassword) {
    const uint32_t Verifier = 0xA1B2C3D4;
    TMemoryStream Source = StreamOf(FixedItem("right", Verifier, "data"));
    {
        TAbDfDecryptStream Wrong(Source, Verifier, "wrong");
        EXPECT_FALSE(Wrong.IsValid());
        // Both decryptors share Source. A failed check has to put it back at the header, or the
        // next password would be tested against data bytes.
        EXPECT_EQ(Source.Position(), 0);
        char Byte;
        EXPECT_THROW(Wrong.Read(&Byte, 1), EAssertionFailed);
        EXPECT_THROW(Wrong.Write(&Byte, 1), EAssertionFailed);
    }
    TAbDfDecryptStream Right(Source, Verifier, "right");
    ASSERT_TRUE(Right.IsValid());
    std::string Data(4, ' ');
    // Ten bytes are asked for but four remain, so the read is short: it returns 4 and fills just
    // the four characters of Data.
    EXPECT_EQ(Right.Read(Data.data(), 10), 4);
    EXPECT_EQ(Data, "data");
    // The read above used up Source, so the 12 header bytes are missing and the stream error comes
    // before any complaint about the empty password.
    EXPECT_THROW(TAbDfDecryptStream(Source, Verifier, "").IsValid(), EReadError) << "nothing left to read";
}

TEST(ZipCrypt, EncryptThenDecryptRoundTrips) {
    const std::vector<uint8_t> Plain = SampleText(100000);
    std::vector<std::vector<uint8_t>> Encrypted;
    // Two passes with the same password, verifier and text, so that their headers can be compared
    // after the loop.
    for (int Run = 0; Run < 2; ++Run) {
        TMemoryStream Target;
        {
            TAbDfEncryptStream Encrypt(Target, 0x12345678, "pass word");
            std::vector<uint8_t> Copy = Plain;
            // Three writes of 30000 bytes and one of 10000. The keys must carry over from one
            // write to the next for the single read below to give the text back.
            for (size_t Done = 0; Done < Copy.size(); Done += 30000) {
                const int32_t N = static_cast<int32_t>(std::min<size_t>(30000, Copy.size() - Done));
                EXPECT_EQ(Encrypt.Write(Copy.data() + Done, N), N);
            }
            EXPECT_EQ(Copy, Plain) << "the caller's buffer is left as it was";
            char Byte;
            EXPECT_THROW(Encrypt.Read(&Byte, 1), EAssertionFailed);
        }
        // Target ends with each pass, so its bytes are copied out for the comparison after the
        // loop.
        Encrypted.emplace_back(Target.Memory(), Target.Memory() + Target.Size());
        ASSERT_EQ(Encrypted.back().size(), Plain.size() + 12);
        Target.SetPosition(0);
        TAbDfDecryptStream Decrypt(Target, 0x12345678, "pass word");
        ASSERT_TRUE(Decrypt.IsValid());
        std::vector<uint8_t> Out(Plain.size());
        Decrypt.ReadBuffer(Out.data(), static_cast<int32_t>(Out.size()));
        EXPECT_EQ(Out, Plain);
    }
    // Equal inputs must still give different headers, which shows that the filler is random. The
    // comparison stops at ten bytes because the last two header bytes carry the verifier.
    EXPECT_NE(std::vector<uint8_t>(Encrypted[0].begin(), Encrypted[0].begin() + 10),
              std::vector<uint8_t>(Encrypted[1].begin(), Encrypted[1].begin() + 10));
}

TEST(ZipCrypt, EnginesCheckTheirOrder) {
    TAbZipDecryptEngine Decrypt;
    TAbZipEncryptEngine Encrypt;
    char Byte = 0;
    // Neither engine may touch data before its header has been verified or created, because that
    // step sets up the keys.
    EXPECT_THROW(Decrypt.Decode(&Byte, 1), EAssertionFailed);
    EXPECT_THROW(Encrypt.EncodeBuffer(&Byte, 1), EAssertionFailed);
    uint8_t Header[12] = {};
    // An empty password is refused by both engines, even with a full 12-byte header at hand.
    EXPECT_THROW(Decrypt.VerifyHeader(Header, "", 0), EAssertionFailed);
    EXPECT_THROW(Encrypt.CreateHeader(Header, "", 0), EAssertionFailed);
}

TEST(ZDecoder, RetriesThenGivesUp) {
    // The decoder compares both verifier bytes unless told to check only the last.
    const uint32_t Verifier = 0x5A6B0000;
    const std::vector<uint8_t> Item = FixedItem("right", Verifier, "xyz");
    // Answers are what the password handler gives, in order; Asked is how often it must have been
    // called when VerifyHeader returns or throws.
    struct Case {
        std::vector<std::string> Answers;
        uint8_t Retries;
        bool Succeeds;
        size_t Asked;
    };
    const Case Cases[] = {
        {{"w1", "w2", "w3", "right"}, 3, false, 3}, // the answer after the last attempt is not tried
        {{"w1", "right"}, 3, true, 2},
        {{}, 0, false, 0},
    };
    for (const Case& C : Cases) {
        TMemoryStream Source = StreamOf(Item);
        TAbZDecoder Decoder("first wrong", Source, Verifier, false);
        Decoder.SetRetries(C.Retries);
        size_t Asked = 0;
        Decoder.SetOnNeedPassword([&](void* Sender, std::string& NewPassword) {
            EXPECT_EQ(Sender, &Decoder);
            // at() throws when the decoder asks more often than the case has answers, so the case
            // with no retries fails on a single question.
            NewPassword = C.Answers.at(Asked++);
        });
        if (C.Succeeds) {
            EXPECT_TRUE(Decoder.VerifyHeader());
            // Success leaves Source just behind the header. The decoder does not read the data
            // itself: the caller reads the raw bytes and has Decode turn them into plain text in
            // place.
            EXPECT_EQ(Source.Position(), 12);
            char Data[3];
            Source.ReadBuffer(Data, 3);
            Decoder.Decode(Data, 3);
            EXPECT_EQ(std::string(Data, 3), "xyz");
        } else {
            EXPECT_THROW(Decoder.VerifyHeader(), EAbZipInvalidPassword);
        }
        EXPECT_EQ(Asked, C.Asked);
    }
    TMemoryStream Source = StreamOf(Item);
    TAbZDecoder Unattended("wrong", Source, Verifier, true);
    EXPECT_THROW(Unattended.VerifyHeader(), EAbZipInvalidPassword) << "no handler, no other password";
}
