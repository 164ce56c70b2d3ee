// WinZip AES framing: the 0x9901 field, the salt and verifier, and the
// decrypting and encrypting passes; see WinZipAes.h. The cipher itself (keys,
// counter mode, HMAC) is in AesCipher.cpp.
#include "zip/WinZipAes.h"

#include "archive/Errors.h"
#include "platform/RandomBytes.h"

#include <algorithm>
#include <vector>

namespace {

// Reads and rewrites the AES extra field and moves item data through a TAesCipher. The stored
// order is salt, verifier, encrypted data, authentication code. OpenAesData consumes the first two
// and gives the cipher that a TAesDecryptStream needs to read on from there; Authentic then
// consumes the code. WriteAesData writes all four parts in one pass.
constexpr size_t kChunk = 32768;

uint16_t Word(const std::string& Bytes, size_t At) {
    // Low byte first: the bytes 01 99 give 0x9901. The casts keep a char above 0x7F from being
    // sign-extended. The caller makes sure that At + 1 is in range.
    return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[At]) | static_cast<uint8_t>(Bytes[At + 1]) << 8);
}

void PutWord(std::string& Bytes, uint16_t Value) {
    Bytes += static_cast<char>(Value & 0xFF);
    Bytes += static_cast<char>(Value >> 8);
}

} // namespace

std::optional<TAesField> ReadAesField(const std::string& Extra) {
    for (size_t At = 0; At + 4 <= Extra.size();) {
        const uint16_t Id = Word(Extra, At);
        const size_t Size = Word(Extra, At + 2);
        if (At + 4 + Size > Extra.size()) break;
        if (Id == kAesFieldId) {
            // The data holds the version at At + 4, the letters at At + 6, the strength at At + 8
            // and the method at At + 9, hence at least 7 bytes. The first field with this id
            // decides: if it is unusable, no later one is tried.
            if (Size < 7 || Extra[At + 6] != 'A' || Extra[At + 7] != 'E') return std::nullopt;
            const TAesField Field{Word(Extra, At + 4), static_cast<uint8_t>(Extra[At + 8]),
                                  Word(Extra, At + 9)};
            if (Field.VendorVersion < 1 || Field.VendorVersion > 2 || Field.Strength < 1 ||
                Field.Strength > 3)
                return std::nullopt;
            return Field;
        }
        At += 4 + Size;
    }
    return std::nullopt;
}

std::string WithAesField(const std::string& Extra, const std::optional<TAesField>& Field) {
    std::string Result;
    size_t At = 0;
    while (At + 4 <= Extra.size()) {
        const size_t Size = Word(Extra, At + 2);
        if (At + 4 + Size > Extra.size()) break;
        if (Word(Extra, At) != kAesFieldId) Result.append(Extra, At, 4 + Size);
        At += 4 + Size;
    }
    // At is now the end or the start of a malformed field, whose bytes are kept unchanged.
    Result.append(Extra, At, std::string::npos);
    if (Field) {
        PutWord(Result, kAesFieldId);
        PutWord(Result, 7);
        PutWord(Result, Field->VendorVersion);
        Result += "AE";
        Result += static_cast<char>(Field->Strength);
        PutWord(Result, Field->Method);
    }
    return Result;
}

size_t AesSaltSize(uint8_t Strength) {
    // Strengths 1, 2 and 3 give 8, 12 and 16 bytes.
    return 4 + 4 * size_t{Strength};
}

int64_t AesOverhead(uint8_t Strength) {
    return static_cast<int64_t>(AesSaltSize(Strength) + kAesVerifierSize + kAesMacSize);
}

TAesDecryptStream::TAesDecryptStream(TStream& Source, std::unique_ptr<TAesCipher> Cipher, int64_t Count)
    : FSource(Source), FCipher(std::move(Cipher)), FCount(std::max<int64_t>(Count, 0)) {}

int32_t TAesDecryptStream::Read(void* Buffer, int32_t Count) {
    // Stops at the end of the data, so the authentication code behind it is never handed out as
    // content. A negative Count reads nothing.
    const auto Wanted = static_cast<int32_t>(std::min<int64_t>(std::max(Count, 0), FCount - FDone));
    if (Wanted <= 0) return 0;
    const int32_t Got = std::max(FSource.Read(Buffer, Wanted), 0);
    FCipher->Decrypt(static_cast<uint8_t*>(Buffer), static_cast<size_t>(Got));
    // A short read is the end of the file: nothing more will come.
    FDone = Got < Wanted ? FCount : FDone + Got;
    return Got;
}

int32_t TAesDecryptStream::Write(const void*, int32_t) {
    throw EAbException("AES data is read only");
}

int64_t TAesDecryptStream::Seek(int64_t, int) {
    // The data is decrypted front to back only, so a seek moves nothing and just tells the
    // position.
    return FDone;
}

int64_t TAesDecryptStream::Size() {
    return FCount;
}

bool TAesDecryptStream::Authentic() {
    std::vector<uint8_t> Rest(kChunk);
    bool Whole = true;
    // The code covers all the encrypted data, so whatever the caller left unread must still pass
    // through the cipher; the decrypted bytes are discarded.
    while (FDone < FCount) {
        const auto Wanted = static_cast<int32_t>(std::min<int64_t>(kChunk, FCount - FDone));
        const int32_t Got = std::max(FSource.Read(Rest.data(), Wanted), 0);
        FCipher->Decrypt(Rest.data(), static_cast<size_t>(Got));
        FDone += Got;
        if (Got < Wanted) {
            Whole = false;
            FDone = FCount;
        }
    }
    std::array<uint8_t, kAesMacSize> Stored{};
    // The code directly follows the data. Reading it moves the source on, so a second call would
    // compare other bytes.
    if (!Whole || FSource.Read(Stored.data(), kAesMacSize) != static_cast<int32_t>(kAesMacSize)) return false;
    return FCipher->MacMatches(Stored);
}

std::unique_ptr<TAesCipher> OpenAesData(TStream& Source, uint8_t Strength, const std::string& Password) {
    const auto Size = static_cast<int32_t>(AesSaltSize(Strength) + kAesVerifierSize);
    std::vector<uint8_t> Header(static_cast<size_t>(Size));
    Source.ReadBuffer(Header.data(), Size);
    auto Cipher = std::make_unique<TAesCipher>(Strength, Password, Header.data());
    // A match is only a first test of the password, as the verifier is short; Authentic gives the
    // real answer once the data is read.
    if (std::equal(Cipher->Verifier().begin(), Cipher->Verifier().end(), Header.end() - kAesVerifierSize))
        return Cipher;
    // Back to the start of the salt, so that another password can be tried on the same source.
    Source.Seek(-Size, soFromCurrent);
    return nullptr;
}

void WriteAesData(TStream& Plain, TStream& Target, uint8_t Strength, const std::string& Password) {
    std::vector<uint8_t> Salt(AesSaltSize(Strength));
    // A new salt for each item gives different keys even under the same password.
    RandomBytes(Salt.data(), Salt.size());
    TAesCipher Cipher(Strength, Password, Salt.data());
    Target.WriteBuffer(Salt.data(), static_cast<int32_t>(Salt.size()));
    Target.WriteBuffer(Cipher.Verifier().data(), kAesVerifierSize);
    std::vector<uint8_t> Chunk(kChunk);
    Plain.Seek(0, soFromBeginning);
    for (int32_t Count = Plain.Read(Chunk.data(), kChunk); Count > 0;
         Count = Plain.Read(Chunk.data(), kChunk)) {
        Cipher.Encrypt(Chunk.data(), static_cast<size_t>(Count));
        Target.WriteBuffer(Chunk.data(), Count);
    }
    // Taken after the last Encrypt, since the code must cover every encrypted byte.
    const std::array<uint8_t, kAesMacSize> Code = Cipher.Mac();
    Target.WriteBuffer(Code.data(), kAesMacSize);
}
