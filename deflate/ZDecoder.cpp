// The legacy decompressors' decryptor and its password retries.
#include "deflate/ZDecoder.h"

#include "archive/Errors.h"

TAbZDecoder::TAbZDecoder(const std::string& Password, TStream& Stream, uint32_t VerifierValue,
                         bool CheckByteOnly)
    : FVerifierValue(VerifierValue), FCheckByteOnly(CheckByteOnly), FPassword(Password), FStream(Stream) {}

bool TAbZDecoder::VerifyHeader() {
    const int64_t Start = FStream.Position();
    for (int32_t Attempt = 0; Attempt < FRetries; ++Attempt) {
        FKeys.Init(FPassword);
        FStream.Seek(Start, soFromBeginning);
        FStream.ReadBuffer(FHeader, ZipCryptHeaderSize);
        FKeys.Decrypt(FHeader, ZipCryptHeaderSize);
        const bool CheckByteMatches = FHeader[11] == static_cast<uint8_t>(FVerifierValue >> 24);
        const bool SecondByteMatches =
            FCheckByteOnly || FHeader[10] == static_cast<uint8_t>(FVerifierValue >> 16);
        if (CheckByteMatches && SecondByteMatches) return true;
        DoNeedPassword(FPassword);
    }
    throw EAbZipInvalidPassword();
}

void TAbZDecoder::DoNeedPassword(std::string& NewPassword) {
    if (!FOnNeedPassword) throw EAbZipInvalidPassword();
    FOnNeedPassword(this, NewPassword);
}

void TAbZDecoder::Decode(void* Buffer, int32_t Count) {
    FKeys.Decrypt(static_cast<uint8_t*>(Buffer), Count);
}
