// Stream wrappers of the traditional zip encryption. TAbDfDecryptStream reads
// and decrypts from a source once IsValid() has verified the header;
// TAbDfEncryptStream writes the header at construction and then encrypts
// everything written through it. Seeking passes to the wrapped stream.
#pragma once

#include "deflate/ZipCrypt.h"
#include "platform/Streams.h"

#include <string>
#include <vector>

class TAbDfDecryptStream : public TStream {
public:
    TAbDfDecryptStream(TStream& Source, uint32_t VerifierValue, const std::string& Password);

    // Reads and verifies the 12-byte header. On failure the source is put
    // back before the header, so a new stream can try another password.
    bool IsValid();

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;

private:
    uint32_t FVerifierValue;
    TAbZipDecryptEngine FEngine;
    std::string FPassword;
    bool FReady = false;
    TStream& FSource;
};

class TAbDfEncryptStream : public TStream {
public:
    // Writes the encryption header to the target at once.
    TAbDfEncryptStream(TStream& Target, uint32_t VerifierValue, const std::string& Password);

    int32_t Read(void* Buffer, int32_t Count) override;
    // Encrypts a copy of the bytes; the caller's buffer is left as it was.
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;

private:
    std::vector<uint8_t> FBuffer;
    TAbZipEncryptEngine FEngine;
    TStream& FTarget;
};
