// Error lines of cumulor-zip: "cumulor-zip: ARCHIVE: message", as other
// command-line archivers write them, once a verb has named its archive (only
// "cumulor-zip: message" before). The prefix is put before every line written
// to std::cerr, so the verbs report failures with plain "name: problem" lines
// and still follow the format.
#pragma once

#include <streambuf>
#include <string>

// The archive named in error lines from now on (a host path).
void SetErrorArchive(const std::string& HostArchive);

// "cumulor-zip: " or "cumulor-zip: ARCHIVE: ".
std::string ErrorPrefix();

// While it lives, std::cerr writes ErrorPrefix() at the start of every line.
class TPrefixedErrors : public std::streambuf {
public:
    TPrefixedErrors();
    ~TPrefixedErrors() override;
    TPrefixedErrors(const TPrefixedErrors&) = delete;
    TPrefixedErrors& operator=(const TPrefixedErrors&) = delete;

protected:
    int_type overflow(int_type Char) override;
    int sync() override;

private:
    std::streambuf* FTarget;
    bool FLineStart = true;
};
