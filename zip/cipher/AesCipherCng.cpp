// The WinZip AES cipher over Windows' own CNG (bcrypt.dll), so that the
// Windows programs need no library beside the system: PBKDF2-HMAC-SHA1 gives
// the AES key, the HMAC key and the verifier; the counter mode is built here
// from AES in ECB mode, because WinZip's counter is little-endian, which no
// CNG mode implements. Counter blocks are encrypted a batch at a time, one
// call for many blocks. A failing CNG call raises with its status, so that an
// item is refused by name, never misread.
#include "zip/WinZipAes.h"

#include "archive/Errors.h"
#include "platform/Format.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <vector>

namespace {

constexpr ULONG kRounds = 1000;
constexpr size_t kBlock = 16;
// Counter blocks encrypted per call.
constexpr size_t kBatch = 256;
constexpr size_t kSha1Size = 20;

size_t KeySize(uint8_t Strength) {
    return 8 + 8 * size_t{Strength};
}

void Check(NTSTATUS Status, const char* Step) {
    if (BCRYPT_SUCCESS(Status)) return;
    throw EAbException(Format("AES encryption failed in Windows' CNG (%s: status %.8x)",
                              {Step, static_cast<uint32_t>(Status)}));
}

} // namespace

struct TAesCipher::TState {
    BCRYPT_ALG_HANDLE HmacKind = nullptr;
    BCRYPT_ALG_HANDLE AesKind = nullptr;
    BCRYPT_KEY_HANDLE Key = nullptr;
    BCRYPT_HASH_HANDLE Mac = nullptr;
    std::array<uint8_t, kBlock> Counter{};
    std::vector<uint8_t> KeyStream = std::vector<uint8_t>(kBlock * kBatch);
    size_t Used = kBlock * kBatch;

    ~TState() {
        if (Mac) ::BCryptDestroyHash(Mac);
        if (Key) ::BCryptDestroyKey(Key);
        if (AesKind) ::BCryptCloseAlgorithmProvider(AesKind, 0);
        if (HmacKind) ::BCryptCloseAlgorithmProvider(HmacKind, 0);
    }
};

TAesCipher::TAesCipher(uint8_t Strength, const std::string& Password, const uint8_t* Salt)
    : FState(std::make_unique<TState>()) {
    TState& S = *FState;
    const size_t Key = KeySize(Strength);
    std::vector<uint8_t> Derived(2 * Key + kAesVerifierSize);
    Check(::BCryptOpenAlgorithmProvider(&S.HmacKind, BCRYPT_SHA1_ALGORITHM, nullptr,
                                        BCRYPT_ALG_HANDLE_HMAC_FLAG),
          "HMAC-SHA1");
    std::vector<uint8_t> Secret(Password.begin(), Password.end());
    std::vector<uint8_t> SaltBytes(Salt, Salt + AesSaltSize(Strength));
    const NTSTATUS Derivation = ::BCryptDeriveKeyPBKDF2(
        S.HmacKind, Secret.data(), static_cast<ULONG>(Secret.size()), SaltBytes.data(),
        static_cast<ULONG>(SaltBytes.size()), kRounds, Derived.data(), static_cast<ULONG>(Derived.size()), 0);
    ::SecureZeroMemory(Secret.data(), Secret.size());
    Check(Derivation, "PBKDF2");
    std::copy_n(Derived.begin() + static_cast<std::ptrdiff_t>(2 * Key), kAesVerifierSize, FVerifier.begin());

    const auto Wipe = [&Derived] { ::SecureZeroMemory(Derived.data(), Derived.size()); };
    try {
        Check(::BCryptOpenAlgorithmProvider(&S.AesKind, BCRYPT_AES_ALGORITHM, nullptr, 0), "AES");
        Check(::BCryptSetProperty(S.AesKind, BCRYPT_CHAINING_MODE,
                                  reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                  sizeof BCRYPT_CHAIN_MODE_ECB, 0),
              "ECB mode");
        Check(::BCryptGenerateSymmetricKey(S.AesKind, &S.Key, nullptr, 0, Derived.data(),
                                           static_cast<ULONG>(Key), 0),
              "AES key");
        Check(::BCryptCreateHash(S.HmacKind, &S.Mac, nullptr, 0, Derived.data() + Key,
                                 static_cast<ULONG>(Key), 0),
              "HMAC key");
    } catch (...) {
        Wipe();
        throw;
    }
    Wipe();
}

TAesCipher::~TAesCipher() = default;

void TAesCipher::ApplyKeyStream(uint8_t* Data, size_t Count) {
    TState& S = *FState;
    for (size_t I = 0; I < Count; ++I) {
        if (S.Used == S.KeyStream.size()) {
            for (size_t Block = 0; Block < kBatch; ++Block) {
                for (uint8_t& Byte : S.Counter)
                    if (++Byte != 0) break;
                std::copy(S.Counter.begin(), S.Counter.end(), S.KeyStream.begin() + Block * kBlock);
            }
            ULONG Length = 0;
            Check(::BCryptEncrypt(S.Key, S.KeyStream.data(), static_cast<ULONG>(S.KeyStream.size()), nullptr,
                                  nullptr, 0, S.KeyStream.data(), static_cast<ULONG>(S.KeyStream.size()),
                                  &Length, 0),
                  "AES block");
            if (Length != S.KeyStream.size()) Check(static_cast<NTSTATUS>(0xC0000001L), "AES block");
            S.Used = 0;
        }
        Data[I] ^= S.KeyStream[S.Used++];
    }
}

void TAesCipher::Encrypt(uint8_t* Data, size_t Count) {
    ApplyKeyStream(Data, Count);
    Check(::BCryptHashData(FState->Mac, Data, static_cast<ULONG>(Count), 0), "HMAC");
}

void TAesCipher::Decrypt(uint8_t* Data, size_t Count) {
    Check(::BCryptHashData(FState->Mac, Data, static_cast<ULONG>(Count), 0), "HMAC");
    ApplyKeyStream(Data, Count);
}

std::array<uint8_t, kAesMacSize> TAesCipher::Mac() {
    std::array<uint8_t, kSha1Size> Full{};
    Check(::BCryptFinishHash(FState->Mac, Full.data(), static_cast<ULONG>(Full.size()), 0), "HMAC");
    std::array<uint8_t, kAesMacSize> Code{};
    std::copy_n(Full.begin(), kAesMacSize, Code.begin());
    return Code;
}

bool TAesCipher::MacMatches(const std::array<uint8_t, kAesMacSize>& Stored) {
    const std::array<uint8_t, kAesMacSize> Computed = Mac();
    // Every byte is compared, so the time taken tells nothing of where they differ.
    uint8_t Difference = 0;
    for (size_t I = 0; I < kAesMacSize; ++I) Difference |= static_cast<uint8_t>(Stored[I] ^ Computed[I]);
    return Difference == 0;
}
