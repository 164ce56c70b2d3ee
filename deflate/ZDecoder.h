// TAbZDecoder: the decryptor used by the legacy decompressors. Unlike the
// streams it owns its retry loop: after each failed header it asks for a new
// password, and gives up with EAbZipInvalidPassword when the retries are spent.
#pragma once

#include "deflate/ZipCrypt.h"
#include "platform/Streams.h"

#include <cstdint>
#include <functional>
#include <string>

// Asked for another password; the handler may replace NewPassword.
using TAbDfNeedPasswordEvent = std::function<void(void* Sender, std::string& NewPassword)>;

class TAbZDecoder {
public:
    // With CheckByteOnly, only the header's last byte is compared with the
    // verifier value; otherwise its last two bytes.
    TAbZDecoder(const std::string& Password, TStream& Stream, uint32_t VerifierValue, bool CheckByteOnly);
    virtual ~TAbZDecoder() = default;

    // Verifies the header at the stream's position, leaving the stream after
    // it; raises EAbZipInvalidPassword when no attempt succeeds.
    bool VerifyHeader();
    void Decode(void* Buffer, int32_t Count);

    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& Value) { FPassword = Value; }
    uint8_t Retries() const { return FRetries; }
    void SetRetries(uint8_t Value) { FRetries = Value; }
    void SetOnNeedPassword(TAbDfNeedPasswordEvent Value) { FOnNeedPassword = std::move(Value); }

protected:
    // Replaces the password through OnNeedPassword; without a handler there
    // is no other password to try.
    virtual void DoNeedPassword(std::string& NewPassword);

private:
    TAbZipKeys FKeys;
    uint8_t FHeader[ZipCryptHeaderSize] = {};
    uint32_t FVerifierValue;
    bool FCheckByteOnly;
    TAbDfNeedPasswordEvent FOnNeedPassword;
    std::string FPassword;
    uint8_t FRetries = 3;
    TStream& FStream;
};
