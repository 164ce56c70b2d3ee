// Keys, header verification and header creation of the traditional zip
// encryption. The header's filler is first masked with the keystream of the
// password and then encrypted as plain bytes, so its first ten bytes differ
// from header to header even for the same password.
#include "deflate/ZipCrypt.h"

#include "archive/Crc32.h"
#include "platform/Exceptions.h"
#include "platform/RandomBytes.h"

#include <cstring>

void TAbZipKeys::Init(const std::string& Password) {
    FKey0 = 305419896;
    FKey1 = 591751049;
    FKey2 = 878082192;
    for (char C : Password) Update(static_cast<uint8_t>(C));
}

void TAbZipKeys::Update(uint8_t Plain) {
    FKey0 = Crc32UpdateByte(Plain, FKey0);
    FKey1 = (FKey1 + (FKey0 & 0xFF)) * 134775813 + 1;
    FKey2 = Crc32UpdateByte(static_cast<uint8_t>(FKey1 >> 24), FKey2);
}

void TAbZipKeys::Decrypt(uint8_t* Buffer, int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) Buffer[I] = DecryptByte(Buffer[I]);
}

void TAbZipKeys::Encrypt(uint8_t* Buffer, int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) Buffer[I] = EncryptByte(Buffer[I]);
}

bool TAbZipDecryptEngine::VerifyHeader(const uint8_t (&Header)[ZipCryptHeaderSize],
                                       const std::string& Password, uint32_t VerifierValue) {
    if (Password.empty()) throw EAssertionFailed("TAbZipDecryptEngine.VerifyHeader: need a passphrase");
    uint8_t Copy[ZipCryptHeaderSize];
    std::memcpy(Copy, Header, ZipCryptHeaderSize);
    FKeys.Init(Password);
    FKeys.Decrypt(Copy, ZipCryptHeaderSize);
    FReady = Copy[ZipCryptHeaderSize - 1] == static_cast<uint8_t>(VerifierValue >> 24);
    return FReady;
}

void TAbZipDecryptEngine::Decode(void* Buffer, int32_t Count) {
    if (!FReady)
        throw EAssertionFailed("TAbZipDecryptEngine.Decode: must successfully call VerifyHeader first");
    FKeys.Decrypt(static_cast<uint8_t*>(Buffer), Count);
}

void TAbZipEncryptEngine::CreateHeader(uint8_t (&Header)[ZipCryptHeaderSize], const std::string& Password,
                                       uint32_t VerifierValue) {
    if (Password.empty()) throw EAssertionFailed("TAbZipEncryptEngine.CreateHeader: need a passphrase");
    uint8_t Filler[ZipCryptHeaderSize - 2];
    RandomBytes(Filler, sizeof Filler);
    FKeys.Init(Password);
    for (uint8_t& Byte : Filler) {
        const uint8_t Random = Byte;
        Byte = Random ^ FKeys.KeystreamByte();
        FKeys.Update(Random);
    }
    FKeys.Init(Password);
    std::memcpy(Header, Filler, sizeof Filler);
    Header[10] = static_cast<uint8_t>(VerifierValue >> 16);
    Header[11] = static_cast<uint8_t>(VerifierValue >> 24);
    FKeys.Encrypt(Header, ZipCryptHeaderSize);
    FReady = true;
}

void TAbZipEncryptEngine::EncodeBuffer(void* Buffer, int32_t Count) {
    if (!FReady) throw EAssertionFailed("TAbZipEncryptEngine.EncodeBuffer: must call CreateHeader first");
    FKeys.Encrypt(static_cast<uint8_t*>(Buffer), Count);
}
