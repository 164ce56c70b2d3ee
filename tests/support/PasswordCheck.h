// Whether an archive's first item rejects given passwords. Encryption headers
// carry random bytes, so a fixed wrong password passes the one-byte check in one
// archive out of 256 (the two-byte AES verifier in one of 65536); tests that
// need a rejection remake their archive until every wrong password they use is
// rejected.
#pragma once

#include "deflate/CryptStreams.h"
#include "platform/Streams.h"
#include "zip/WinZipAes.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace PasswordCheck {

inline uint32_t LittleEndian(const std::string& Bytes, size_t At, int Count) {
    uint32_t Value = 0;
    for (int I = Count - 1; I >= 0; --I) Value = (Value << 8) | static_cast<uint8_t>(Bytes.at(At + I));
    return Value;
}

// True when none of Passwords passes the header check of the first item of
// the zip file at HostZip (a host path).
inline bool FirstItemRejectsAll(const std::string& HostZip, std::initializer_list<std::string> Passwords) {
    std::ifstream In(HostZip, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const uint32_t Flags = LittleEndian(Bytes, 6, 2);
    const uint32_t Verifier =
        (Flags & 8) != 0 ? LittleEndian(Bytes, 10, 2) << 16 : LittleEndian(Bytes, 14, 4);
    const size_t NameEnd = 30 + LittleEndian(Bytes, 26, 2);
    const size_t Data = NameEnd + LittleEndian(Bytes, 28, 2);
    if (LittleEndian(Bytes, 8, 2) == kAesMethod) {
        const auto Field = ReadAesField(Bytes.substr(NameEnd, Data - NameEnd));
        if (!Field) return false;
        for (const std::string& Password : Passwords) {
            TMemoryStream Header;
            Header.WriteBuffer(Bytes.data() + Data, static_cast<int32_t>(AesSaltSize(Field->Strength) + 2));
            Header.SetPosition(0);
            if (OpenAesData(Header, Field->Strength, Password)) return false;
        }
        return true;
    }
    for (const std::string& Password : Passwords) {
        TMemoryStream Header;
        Header.WriteBuffer(Bytes.data() + Data, 12);
        Header.SetPosition(0);
        TAbDfDecryptStream Decrypt(Header, Verifier, Password);
        if (Decrypt.IsValid()) return false;
    }
    return true;
}

} // namespace PasswordCheck
