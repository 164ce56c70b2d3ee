// WinZip AES encryption of zip items (method 99). The item's real method and
// the key strength sit in a 0x9901 extra field; its data is a salt, a 2-byte
// password verifier, the compressed data encrypted with AES in counter mode
// (a little-endian block counter starting at 1) and the first 10 bytes of an
// HMAC-SHA1 over the encrypted data. PBKDF2-HMAC-SHA1 (1000 rounds) turns the
// password and salt into the AES key, the HMAC key and the verifier. Every
// primitive comes from a library (cipher/: libcrypto, or Windows' CNG); this
// file only frames them.
// AE-1 items keep their CRC-32; AE-2 items store 0 and rely on the HMAC.
#pragma once

#include "platform/Streams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

inline constexpr uint16_t kAesMethod = 99;
inline constexpr uint16_t kAesFieldId = 0x9901;
// What readers need to understand method 99.
inline constexpr uint16_t kAesVersionNeeded = 51;
inline constexpr size_t kAesVerifierSize = 2;
inline constexpr size_t kAesMacSize = 10;

struct TAesField {
    uint16_t VendorVersion; // 1 (AE-1) or 2 (AE-2)
    uint8_t Strength;       // 1, 2, 3: 128, 192, 256-bit keys
    uint16_t Method;        // the compression method of the data
};

// The first 0x9901 field of Extra, when it is whole and names a known version
// and strength.
std::optional<TAesField> ReadAesField(const std::string& Extra);

// Extra without any 0x9901 field, with Field appended when given. Malformed
// trailing bytes are kept as they are.
std::string WithAesField(const std::string& Extra, const std::optional<TAesField>& Field);

// 8, 12 or 16 bytes for strengths 1, 2, 3.
size_t AesSaltSize(uint8_t Strength);
// Salt, verifier and authentication code: what encryption adds to the data.
int64_t AesOverhead(uint8_t Strength);

// The keys derived from one password and salt, and the running state of the
// counter mode and the HMAC. Encrypt and Decrypt both authenticate the
// encrypted side.
class TAesCipher {
public:
    TAesCipher(uint8_t Strength, const std::string& Password, const uint8_t* Salt);
    ~TAesCipher();
    TAesCipher(const TAesCipher&) = delete;
    TAesCipher& operator=(const TAesCipher&) = delete;

    const std::array<uint8_t, kAesVerifierSize>& Verifier() const { return FVerifier; }
    void Encrypt(uint8_t* Data, size_t Count);
    void Decrypt(uint8_t* Data, size_t Count);
    // The authentication code of everything passed so far; ends the HMAC.
    std::array<uint8_t, kAesMacSize> Mac();
    // Whether Stored is that code, compared in constant time; ends the HMAC.
    bool MacMatches(const std::array<uint8_t, kAesMacSize>& Stored);

private:
    struct TState;
    void ApplyKeyStream(uint8_t* Data, size_t Count);
    std::unique_ptr<TState> FState;
    std::array<uint8_t, kAesVerifierSize> FVerifier{};
};

// The decrypted data of an item read forward from Source, where the salt and
// verifier have been read already: Count bytes of encrypted data, then the
// authentication code. A seek leaves it where it is (a decoder giving back
// bytes it read ahead needs nothing more), and it tells only its position.
class TAesDecryptStream : public TStream {
public:
    TAesDecryptStream(TStream& Source, std::unique_ptr<TAesCipher> Cipher, int64_t Count);

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override;

    // Reads what the decoder left of the data and the code after it: whether
    // the code matches. A source that ends early never matches.
    bool Authentic();

private:
    TStream& FSource;
    std::unique_ptr<TAesCipher> FCipher;
    int64_t FCount;
    int64_t FDone = 0;
};

// Reads the salt and verifier at Source's position and derives the keys of
// Password: none when the verifier does not match, and Source is then put
// back where it was. A source cut short raises.
std::unique_ptr<TAesCipher> OpenAesData(TStream& Source, uint8_t Strength, const std::string& Password);

// Writes Plain (from its start) to Target encrypted with Password under a
// random salt: salt, verifier, data, authentication code.
void WriteAesData(TStream& Plain, TStream& Target, uint8_t Strength, const std::string& Password);
