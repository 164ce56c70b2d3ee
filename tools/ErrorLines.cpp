// The prefixing buffer writes through to the buffer std::cerr had before, one
// character at a time: error output is small and must never be held back.
#include "tools/ErrorLines.h"

#include <iostream>

namespace {

std::string& ErrorArchive() {
    static std::string Archive;
    return Archive;
}

} // namespace

void SetErrorArchive(const std::string& HostArchive) {
    ErrorArchive() = HostArchive;
}

std::string ErrorPrefix() {
    return ErrorArchive().empty() ? "cumulor-zip: " : "cumulor-zip: " + ErrorArchive() + ": ";
}

TPrefixedErrors::TPrefixedErrors() : FTarget(std::cerr.rdbuf(this)) {}

TPrefixedErrors::~TPrefixedErrors() {
    std::cerr.rdbuf(FTarget);
}

TPrefixedErrors::int_type TPrefixedErrors::overflow(int_type Char) {
    if (traits_type::eq_int_type(Char, traits_type::eof())) return traits_type::not_eof(Char);
    if (FLineStart) {
        const std::string Prefix = ErrorPrefix();
        FTarget->sputn(Prefix.data(), static_cast<std::streamsize>(Prefix.size()));
    }
    FLineStart = traits_type::to_char_type(Char) == '\n';
    return FTarget->sputc(traits_type::to_char_type(Char));
}

int TPrefixedErrors::sync() {
    return FTarget->pubsync();
}
