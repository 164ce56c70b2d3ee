// The decrypting and encrypting streams over the zip encryption engines.
#include "deflate/CryptStreams.h"

#include "platform/Exceptions.h"

#include <cstring>

// Puts zip encryption between a caller and a wrapped stream: bytes are decrypted in the caller's
// buffer after a read, or encrypted in a private buffer before a write. The engines keep running
// state, so the header has to pass first and the data must follow in order. For reading, that
// means a successful IsValid before the first Read.
TAbDfDecryptStream::TAbDfDecryptStream(TStream& Source, uint32_t VerifierValue, const std::string& Password)
    : FVerifierValue(VerifierValue), FPassword(Password), FSource(Source) {}

bool TAbDfDecryptStream::IsValid() {
    uint8_t Header[ZipCryptHeaderSize];
    FSource.ReadBuffer(Header, ZipCryptHeaderSize);
    // FReady follows the latest check, so a failed repeat call closes Read again.
    FReady = FEngine.VerifyHeader(Header, FPassword, FVerifierValue);
    if (!FReady) FSource.Seek(-ZipCryptHeaderSize, soFromCurrent);
    return FReady;
}

int32_t TAbDfDecryptStream::Read(void* Buffer, int32_t Count) {
    if (!FReady) throw EAssertionFailed("TAbDfDecryptStream.Read: the stream header has not been verified");
    const int32_t Read = FSource.Read(Buffer, Count);
    // Decoding just the bytes that arrived keeps the engine in step when the source returns fewer
    // than asked.
    if (Read > 0) FEngine.Decode(Buffer, Read);
    return Read;
}

int32_t TAbDfDecryptStream::Write(const void*, int32_t) {
    throw EAssertionFailed("TAbDfDecryptStream.Write: the stream is read-only");
}

int64_t TAbDfDecryptStream::Seek(int64_t Offset, int Origin) {
    return FSource.Seek(Offset, Origin);
}

TAbDfEncryptStream::TAbDfEncryptStream(TStream& Target, uint32_t VerifierValue, const std::string& Password)
    : FTarget(Target) {
    uint8_t Header[ZipCryptHeaderSize];
    FEngine.CreateHeader(Header, Password, VerifierValue);
    FTarget.WriteBuffer(Header, ZipCryptHeaderSize);
}

int32_t TAbDfEncryptStream::Read(void*, int32_t) {
    throw EAssertionFailed("TAbDfEncryptStream.Read: the stream is write-only");
}

int32_t TAbDfEncryptStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    // The buffer grows to the largest write so far and is then reused.
    if (static_cast<size_t>(Count) > FBuffer.size()) FBuffer.resize(Count);
    std::memcpy(FBuffer.data(), Buffer, Count);
    FEngine.EncodeBuffer(FBuffer.data(), Count);
    return FTarget.Write(FBuffer.data(), Count);
}

int64_t TAbDfEncryptStream::Seek(int64_t Offset, int Origin) {
    return FTarget.Seek(Offset, Origin);
}
