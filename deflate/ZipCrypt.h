// The traditional zip encryption: three keys seeded from the password and
// advanced with every plain byte, a keystream byte drawn from the third key,
// and a 12-byte header in front of the data whose last byte (the top byte of
// the verifier value) checks the password. The decrypt engine verifies a
// header, the encrypt engine makes one from unpredictable filler bytes.
#pragma once

#include <cstdint>
#include <string>

class TAbZipKeys {
public:
    // Seeds the keys from the password (an empty one leaves the starting values).
    void Init(const std::string& Password);
    uint8_t DecryptByte(uint8_t Cipher) {
        const uint8_t Plain = Cipher ^ KeystreamByte();
        Update(Plain);
        return Plain;
    }
    uint8_t EncryptByte(uint8_t Plain) {
        const uint8_t Cipher = Plain ^ KeystreamByte();
        Update(Plain);
        return Cipher;
    }
    void Decrypt(uint8_t* Buffer, int32_t Count);
    void Encrypt(uint8_t* Buffer, int32_t Count);
    uint8_t KeystreamByte() const {
        const uint32_t T = (FKey2 & 0xFFFF) | 2;
        return static_cast<uint8_t>((T * (T ^ 1)) >> 8);
    }
    void Update(uint8_t Plain);

private:
    uint32_t FKey0 = 0;
    uint32_t FKey1 = 0;
    uint32_t FKey2 = 0;
};

inline constexpr int32_t ZipCryptHeaderSize = 12;

class TAbZipDecryptEngine {
public:
    // Decrypts a copy of the header with the password; true when its last
    // byte equals bits 24-31 of the verifier value. The keys then stand at the data.
    bool VerifyHeader(const uint8_t (&Header)[ZipCryptHeaderSize], const std::string& Password,
                      uint32_t VerifierValue);
    void Decode(void* Buffer, int32_t Count);

private:
    bool FReady = false;
    TAbZipKeys FKeys;
};

class TAbZipEncryptEngine {
public:
    // Makes the encrypted header (ten random filler bytes, then bits 16-23
    // and 24-31 of the verifier value); the keys then stand at the data.
    void CreateHeader(uint8_t (&Header)[ZipCryptHeaderSize], const std::string& Password,
                      uint32_t VerifierValue);
    void EncodeBuffer(void* Buffer, int32_t Count);

private:
    bool FReady = false;
    TAbZipKeys FKeys;
};
