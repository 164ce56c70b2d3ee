// The WinZip AES cipher where the build has nothing to code it (a build
// without libcrypto, off Windows). Every use fails with a clear error, so an
// AES item is refused by name, never misread.
#include "zip/WinZipAes.h"

#include "archive/Errors.h"

struct TAesCipher::TState {};

TAesCipher::TAesCipher(uint8_t, const std::string&, const uint8_t*) {
    throw EAbException("WinZip AES encryption is not available in this build");
}

TAesCipher::~TAesCipher() = default;

void TAesCipher::ApplyKeyStream(uint8_t*, size_t) {}

void TAesCipher::Encrypt(uint8_t*, size_t) {}

void TAesCipher::Decrypt(uint8_t*, size_t) {}

std::array<uint8_t, kAesMacSize> TAesCipher::Mac() {
    return {};
}

bool TAesCipher::MacMatches(const std::array<uint8_t, kAesMacSize>&) {
    return false;
}
