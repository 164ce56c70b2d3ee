// Compression of single items: every method and Deflate option, with and
// without a password, decoded back through extraction; the item values that
// compression fills in; progress and abort of the stored copy.
#include "ItemHooks.h"
#include "PeerTools.h"

#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "deflate/ZipCrypt.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

// Keeps an archive together with what it works on. Archive is built on a raw pointer to Image, so
// Image is declared first and destroyed after it. Data holds the item's bytes as compression wrote
// them, including the encryption header when there is a password.
struct TCompressed {
    std::unique_ptr<TMemoryStream> Image = std::make_unique<TMemoryStream>();
    std::unique_ptr<TAbZipArchive> Archive;
    TAbZipItem Item;
    std::string Data;
};

// Compresses Plain as a stream item, then lays the item out as a one-item
// archive image (local header and data) that extraction can read back.
std::unique_ptr<TCompressed> Compress(const std::string& Plain, TAbZipSupportedMethod Method,
                                      TAbZipDeflationOption Option, const std::string& Password) {
    auto Result = std::make_unique<TCompressed>();
    Result->Archive = std::make_unique<TAbZipArchive>(Result->Image.get(), "image.zip");
    Install(*Result->Archive);
    Result->Archive->SetCompressionMethodToUse(Method);
    Result->Archive->SetDeflationOption(Option);
    Result->Archive->SetPassword(Password);
    Result->Item.SetStoredName("item.txt");
    TMemoryStream In, Out;
    In.WriteBuffer(Plain.data(), static_cast<int32_t>(Plain.size()));
    // Writing leaves the position at the end; without the rewind there would be nothing left to
    // compress.
    In.SetPosition(0);
    CompressStreamItem(*Result->Archive, Result->Item, Out, &In);
    Result->Data.assign(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
    // The item sits at the very start of the image. Its header can be written only now, because
    // compression has just filled in the method, flags, CRC and sizes that the header carries.
    Result->Item.SetRelativeOffset(0);
    Result->Item.WriteLocalHeader(*Result->Image);
    Result->Image->WriteBuffer(Result->Data.data(), static_cast<int32_t>(Result->Data.size()));
    return Result;
}

// Reads the item back from the image through the archive that compressed it. The password set in
// Compress is still in place, so encrypted items need no password handler.
std::string ExtractCompressed(TCompressed& Compressed) {
    TMemoryStream Out;
    ExtractItemToStream(*Compressed.Archive, Compressed.Item, Out);
    return std::string(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
}

TEST(Compress, EveryMethodAndOptionRoundTrips) {
    // The long stretch of text makes the whole shrink under Deflate even with the noise at its
    // end.
    const std::string Plain = TextBytes(20000) + NoiseBytes(3000, 7);
    // Pairs a Deflate option with the general purpose flag bits it should leave in the item.
    struct TOptionBits {
        TAbZipDeflationOption Option;
        uint16_t Bits;
    };
    const TOptionBits Options[] = {
        {doInvalid, 0}, {doNormal, 0}, {doMaximum, 2}, {doFast, 4}, {doSuperFast, 6}};
    for (const TAbZipSupportedMethod Method : {smStored, smDeflated, smBestMethod})
        for (const TOptionBits& Option : Options)
            for (const std::string Password : {"", "pw"}) {
                SCOPED_TRACE(testing::Message() << "method " << int(Method) << " option "
                                                << int(Option.Option) << " password '" << Password << "'");
                auto Compressed = Compress(Plain, Method, Option.Option, Password);
                const TAbZipItem& Item = Compressed->Item;
                // Tells when the data must really come out smaller. With doInvalid, smBestMethod
                // ends up stored, while smDeflated is still marked as method 8 but no saving is
                // expected of it.
                const bool Deflated = Method != smStored && Option.Option != doInvalid;
                EXPECT_EQ(Item.CompressionMethod(), Deflated || Method == smDeflated ? 8 : 0);
                // The version follows the method that was actually used, and a password does not
                // raise it.
                EXPECT_EQ(Item.VersionNeededToExtract(), Item.CompressionMethod() == 8 ? 20 : 10);
                const uint16_t Encryption =
                    Password.empty() ? 0 : AbZipFlagEncrypted | AbZipFlagDataDescriptor;
                // Asking for smStored drops the option bits. For example, smDeflated with
                // doMaximum and a password gives 2 combined with the encryption and data
                // descriptor flags.
                const uint16_t Bits = Method == smStored ? 0 : Option.Bits;
                EXPECT_EQ(Item.GeneralPurposeBitFlag(), Bits | Encryption);
                EXPECT_EQ(Item.GetCRC32(), CrcOf(Plain));
                EXPECT_EQ(Item.GetUncompressedSize(), Plain.size());
                // The CRC and uncompressed size describe the plain text, but the compressed size
                // counts everything written, so it includes the encryption header.
                EXPECT_EQ(Item.GetCompressedSize(), static_cast<int32_t>(Compressed->Data.size()));
                if (Deflated) {
                    EXPECT_LT(Compressed->Data.size(), Plain.size());
                }
                EXPECT_EQ(ExtractCompressed(*Compressed), Plain);
            }
}

TEST(Compress, EdgesOfTheMethodChoice) {
    // An empty item is stored whatever the settings; a password adds its header.
    for (const std::string Password : {"", "pw"}) {
        auto Empty = Compress("", smDeflated, doMaximum, Password);
        EXPECT_EQ(Empty->Item.CompressionMethod(), 0);
        EXPECT_EQ(Empty->Item.VersionNeededToExtract(), 10);
        EXPECT_EQ(Empty->Item.GetCRC32(), 0u);
        // The 12 bytes are the encryption header alone, since there is no data to follow it.
        EXPECT_EQ(Empty->Item.GetCompressedSize(), Password.empty() ? 0 : 12);
        EXPECT_EQ(ExtractCompressed(*Empty), "");
    }
    // Noise that Deflate cannot shrink is stored, keeping the option bits.
    auto Noise = Compress(NoiseBytes(5000, 3), smBestMethod, doMaximum, "");
    EXPECT_EQ(Noise->Item.CompressionMethod(), 0);
    EXPECT_EQ(Noise->Item.VersionNeededToExtract(), 10);
    // The flag bits show the option asked for, not the outcome: doMaximum leaves 2 although the
    // method fell back to 0.
    EXPECT_EQ(Noise->Item.GeneralPurposeBitFlag(), 2);
    EXPECT_EQ(Noise->Data, NoiseBytes(5000, 3));
}

TEST(Compress, EncryptionHeaderChecksTheTime) {
    auto Compressed = Compress(TextBytes(1000), smStored, doNormal, "pw");
    // The header is the first thing encrypted, so keys freshly initialised from the password
    // decrypt it. Decryption works in place, hence the copy.
    std::string Header = Compressed->Data.substr(0, 12);
    TAbZipKeys Keys;
    Keys.Init("pw");
    Keys.Decrypt(reinterpret_cast<uint8_t*>(Header.data()), 12);
    const uint16_t Time = Compressed->Item.GetModTime();
    // The last two header bytes are the modification time, low byte first: a time of 0x20C5 gives
    // C5 and then 20. The cast keeps a byte such as C5 from comparing as a negative char.
    EXPECT_EQ(static_cast<uint8_t>(Header[10]), Time & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(Header[11]), Time >> 8);
}

TEST(Compress, StoredCopyProgressAndAbort) {
    TMemoryStream Image;
    TAbZipArchive Archive(&Image, "image.zip");
    Archive.SetCompressionMethodToUse(smStored);
    std::vector<int> Reported;
    // The handler captures this by reference, so one handler serves both the full and the aborted
    // round.
    bool AbortAt68 = false;
    Archive.OnProgress = [&](uint8_t Percent, bool& Abort) {
        Reported.push_back(Percent);
        if (AbortAt68 && Percent == 68) Abort = true;
    };
    const std::string Plain = TextBytes(3000);
    for (const bool Abort : {false, true}) {
        AbortAt68 = Abort;
        Reported.clear();
        TAbZipItem Item;
        TMemoryStream In, Out;
        In.WriteBuffer(Plain.data(), 3000);
        In.SetPosition(0);
        if (Abort) {
            // The copy stops, the final 100 is still reported, then the abort is raised.
            EXPECT_THROW(CompressStreamItem(Archive, Item, Out, &In), EAbUserAbort);
            // The percentages fit steps of 1024 bytes: 1024 of 3000 is 34, 2048 is 68, and the
            // rest brings 100.
            EXPECT_EQ(Reported, std::vector<int>({34, 68, 100}));
        } else {
            CompressStreamItem(Archive, Item, Out, &In);
            EXPECT_EQ(Reported, std::vector<int>({34, 68, 100}));
        }
    }
    TAbZipItem Item;
    TMemoryStream Out;
    // With neither a source stream nor any data in the item there is nothing to insert, and that
    // is an error rather than an empty item.
    EXPECT_THROW(CompressStreamItem(Archive, Item, Out, nullptr), EAbZipNoInsertion);
}

TEST(Compress, TimeStampsAndAttributes) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteFile(Folder.Host("a.txt"), TextBytes(2000));
    // An old date cannot be confused with the current time, and the even seconds survive the
    // two-second steps of DOS time. Removing write permission gives the read-only attribute
    // something to show.
    ASSERT_EQ(RunTool(Folder.Host(), "touch -d '2001-02-03 04:05:06' a.txt && chmod a-w a.txt").ExitCode, 0);
    TMemoryStream Image;
    TAbZipArchive Archive(&Image, "image.zip");
    Archive.SetCompressionMethodToUse(smDeflated);
    Archive.SetDeflationOption(doNormal);

    TAbZipItem FromFile;
    FromFile.SetDiskName(Folder.Internal("a.txt"));
    TMemoryStream Out;
    CompressFileItem(Archive, FromFile, Out);
    // With the date in the high half and the time in the low half, a later moment is always a
    // larger number; the range check further down depends on that.
    const uint32_t Stamp = (static_cast<uint32_t>(FromFile.GetModDate()) << 16) | FromFile.GetModTime();
    {
        TFileStream File(Folder.Internal("a.txt"), fmOpenRead);
        EXPECT_EQ(Stamp, FileDosDateTime(File));
    }
    EXPECT_EQ(FromFile.GetExternalAttributes(),
              static_cast<uint32_t>(ReadFileAttributes(Folder.Internal("a.txt"))));
    EXPECT_TRUE(FromFile.GetExternalAttributes() & faReadOnly);

    TAbZipItem FromStream;
    TMemoryStream In, Out2;
    In.WriteBuffer("abc", 3);
    In.SetPosition(0);
    // The clock may tick during compression, so the stamp is held between two readings instead of
    // being compared for equality.
    const uint32_t Before = NowAsDosDateTime();
    CompressStreamItem(Archive, FromStream, Out2, &In);
    const uint32_t At = (static_cast<uint32_t>(FromStream.GetModDate()) << 16) | FromStream.GetModTime();
    EXPECT_GE(At, Before);
    EXPECT_LE(At, NowAsDosDateTime());
    // A stream has no file to take attributes from, so the field stays zero.
    EXPECT_EQ(FromStream.GetExternalAttributes(), 0u);
}

} // namespace
