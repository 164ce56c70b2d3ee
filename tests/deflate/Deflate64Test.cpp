// The 64 KiB-window variant and encrypted output: both come back through this
// project's Inflate, and a Deflate64 stream wrapped as a zip item of method 9
// passes 7-Zip's test.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "deflate/Deflate.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/Inflate.h"
#include "tests/support/DeflateCorpus.h"
#include "tests/support/TempFolder.h"

namespace {

using DeflateCorpus::Bytes;

// Passes through '0' first because setting the letter a helper already has changes nothing: a new
// helper reads 'n' but holds other limits than 'n' sets. The options are extended only after the
// letter, since a letter rewrites some of the option bits.
TAbDeflateHelper Deflate64Helper(char Letter) {
    TAbDeflateHelper h;
    h.SetLevelLetter('0');
    h.SetLevelLetter(Letter);
    h.SetOptions(h.Options() | dfoDeflate64);
    h.SetWindowBytes(65536);
    return h;
}

// Runs Deflate or Inflate, which share this signature, over a whole buffer and returns all the
// output. The checksum comes back through the last parameter, and the coder leaves its counts in
// Helper, so callers can read them afterwards.
Bytes Code(uint32_t (*Coder)(TStream&, TStream&, TAbDeflateHelper*), const Bytes& Data,
           TAbDeflateHelper& Helper, uint32_t& Checksum) {
    TMemoryStream source;
    if (!Data.empty()) source.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    source.SetPosition(0);
    TMemoryStream dest;
    Checksum = Coder(source, dest, &Helper);
    return Bytes(dest.Memory(), dest.Memory() + dest.Size());
}

// Repeats farther than 32768 bytes and longer than 258, which only the variant can express.
Bytes FarLongRepeats() {
    // The first 20000 random bytes come again at distance 50000, beyond a 32768-byte window but
    // inside one of 65536. The run of 'z' then allows single matches far longer than 258.
    Bytes data = DeflateCorpus::RandomBytes(50000, 41);
    // Copied out first, because inserting a vector's own range into itself is not allowed: growth
    // would invalidate the source iterators.
    const Bytes copy(data.begin(), data.begin() + 20000);
    data.insert(data.end(), copy.begin(), copy.end());
    data.insert(data.end(), 70000, 'z');
    const Bytes text = DeflateCorpus::FromText(DeflateCorpus::SqlScript(200000, 42));
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

std::vector<DeflateCorpus::Input> Inputs() {
    auto inputs = DeflateCorpus::Corpus(false);
    inputs.push_back({"far long repeats", FarLongRepeats()});
    return inputs;
}

TEST(Deflate64, InflatesBack) {
    for (const char letter : {'n', 'x', 'f', 's', '0'}) {
        for (const auto& input : Inputs()) {
            SCOPED_TRACE(std::string(1, letter) + " " + input.Name);
            if (input.Data.empty() && letter == '0') continue; // nothing is written
            TAbDeflateHelper packer = Deflate64Helper(letter);
            uint32_t crc = 0;
            const Bytes packed = Code(Deflate, input.Data, packer, crc);
            TAbDeflateHelper unpacker;
            // The stream does not tell which variant it is, so the unpacker must be given the flag
            // too.
            unpacker.SetOptions(unpacker.Options() | dfoDeflate64);
            uint32_t back = 0;
            EXPECT_EQ(Code(Inflate, packed, unpacker, back), input.Data);
            EXPECT_EQ(back, crc);
        }
    }
}

// Plain Deflate cannot reach the 20000 repeated random bytes and has to spend about that many
// again, while the wide window codes them as a few matches. The margin of 5000 is well below that
// gain, so small differences in the matching do not upset the test.
TEST(Deflate64, FarLongRepeatsPackSmallerThanPlainDeflate) {
    const Bytes data = FarLongRepeats();
    TAbDeflateHelper wide = Deflate64Helper('n');
    TAbDeflateHelper plain;
    uint32_t crc = 0;
    EXPECT_LT(Code(Deflate, data, wide, crc).size() + 5000, Code(Deflate, data, plain, crc).size());
}

// Zip fields are little-endian: the low byte goes first, and bits above 16 are dropped.
void Put16(Bytes& Out, uint32_t V) {
    Out.push_back(static_cast<uint8_t>(V));
    Out.push_back(static_cast<uint8_t>(V >> 8));
}
// Low half first, so 0x04034B50 is stored as 50 4B 03 04.
void Put32(Bytes& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// A one-item zip archive holding Packed with the given method.
Bytes ZipOf(const std::string& Name, uint16_t Method, const Bytes& Packed, uint32_t Crc, uint32_t Size) {
    Bytes zip;
    // The run of fields that the local header and the central directory entry have in common, up
    // to the extra field length of 0. The central entry puts "version made by" between its
    // signature and this run, so signatures are written by the caller.
    auto common = [&](Bytes& Out) {
        Put16(Out, 21); // version needed
        Put16(Out, 0);  // flags
        Put16(Out, Method);
        Put32(Out, 0x5A210000); // 2025-01-01 00:00
        Put32(Out, Crc);
        Put32(Out, static_cast<uint32_t>(Packed.size()));
        Put32(Out, Size);
        Put16(Out, static_cast<uint16_t>(Name.size()));
        Put16(Out, 0);
    };
    Put32(zip, 0x04034B50);
    common(zip);
    zip.insert(zip.end(), Name.begin(), Name.end());
    zip.insert(zip.end(), Packed.begin(), Packed.end());
    // Taken before the directory is written, as the end record needs its offset; its size is
    // likewise measured before the end record is added.
    const uint32_t central = static_cast<uint32_t>(zip.size());
    Put32(zip, 0x02014B50);
    Put16(zip, 21); // version made by
    common(zip);
    for (int i = 0; i < 4; ++i)
        Put16(zip, 0); // comment, disk, internal attributes, external attributes (low)
    Put16(zip, 0);     // external attributes (high)
    Put32(zip, 0);     // local header offset
    zip.insert(zip.end(), Name.begin(), Name.end());
    const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    // Item counts, for this disk and in total; both must agree with the single entry above.
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, centralSize);
    Put32(zip, central);
    Put16(zip, 0);
    return zip;
}

// Needs 7zz on the search path. Its exit code must be 0, so the packed data has to decode to the
// stored size and CRC.
TEST(Deflate64, SevenZipAcceptsMethod9Items) {
    const TTempFolder Folder;
    const Bytes data = FarLongRepeats();
    for (const char letter : {'n', 'x'}) {
        TAbDeflateHelper packer = Deflate64Helper(letter);
        uint32_t crc = 0;
        const Bytes packed = Code(Deflate, data, packer, crc);
        const auto path = Folder.Path() / (std::string("item-") + letter + ".zip");
        const Bytes zip = ZipOf("data.bin", 9, packed, crc, static_cast<uint32_t>(data.size()));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the command below opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
        const std::string command = "7zz t '" + path.string() + "' > '" + Folder.Host("log.txt") + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << letter;
    }
}

TEST(DeflateEncryption, InflatesBackWithThePassword) {
    const Bytes data = DeflateCorpus::FromText(DeflateCorpus::SqlScript(100000, 43));
    for (const char letter : {'n', '0'}) {
        TAbDeflateHelper packer;
        packer.SetLevelLetter('0');
        packer.SetLevelLetter(letter);
        packer.SetPasswordText("secret");
        packer.SetVerifierValue(0x5A210000);
        uint32_t crc = 0;
        const Bytes packed = Code(Deflate, data, packer, crc);
        // The count covers everything written to the target, including what encryption adds.
        EXPECT_EQ(packer.CompressedCount(), static_cast<int32_t>(packed.size()));

        TAbDeflateHelper unpacker;
        unpacker.SetPasswordText("secret");
        unpacker.SetVerifierValue(0x5A210000);
        uint32_t back = 0;
        EXPECT_EQ(Code(Inflate, packed, unpacker, back), data);
        EXPECT_EQ(back, crc);

        TAbDeflateHelper wrong;
        wrong.SetPasswordText("wrong password");
        // Same verifier value as the packer, so the password is the only difference.
        wrong.SetVerifierValue(0x5A210000);
        // One wrong password in 256 passes the header check; the data then fails to decode.
        EXPECT_ANY_THROW(Code(Inflate, packed, wrong, back));
    }
}

} // namespace
