// Fuzzes the text rules on names and masks: path splitting, patterns, volume
// names, full names, formatting and line splitting must take any bytes
// without a crash or a hang. Patterns are also checked against a direct,
// recursive reading of the matching rule on short inputs.
#include "archive/NameMatching.h"
#include "archive/PathText.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/StringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Text from position I against Pattern from position P, trying every split of a star.
bool Reference(const std::string& Text, size_t I, const std::string& Pattern, size_t P) {
    for (;; ++I, ++P) {
        if (I >= Text.size() && P >= Pattern.size()) return true;
        if (P >= Pattern.size()) return false;
        if (Pattern[P] == '*') {
            if (P + 1 == Pattern.size()) return true;
            for (size_t J = I; J <= Text.size(); ++J)
                if (Reference(Text, J, Pattern, P + 1)) return true;
            return false;
        }
        if (I >= Text.size()) return false;
        if (Pattern[P] != '?' && Pattern[P] != Text[I]) return false;
    }
}

bool ReferenceMatch(const std::string& Text, const std::string& Pattern) {
    if (Text.empty()) return Pattern.empty();
    if (Pattern == "*.*" || Pattern == "*") return true;
    return Reference(Text, 0, Pattern, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    const size_t Cut = Input.find('\n');
    const std::string A = Input.substr(0, Cut);
    const std::string B = Cut == std::string::npos ? "" : Input.substr(Cut + 1);

    if (A.size() <= 12 && B.size() <= 12 && WildcardMatch(A, B) != ReferenceMatch(A, B)) std::abort();
    NameMatchesMask(A, B);

    std::string Drive, Path, Name;
    SplitFileSpec(A, Drive, Path, Name);
    SplitDirectories(Path);
    RemoveDrive(A);
    RemoveLeadingDotDot(A);
    PathKindOf(A);
    PrefixBeforeNthBackslash(A, static_cast<int32_t>(B.size()));
    AddTrailingBackslash(A);
    NextVolumeName(A, static_cast<uint16_t>(B.size() * 977));
    ExpandFileName(A);

    try {
        Format(A, {B, static_cast<int32_t>(Size), 2.5});
    } catch (const EConvertError&) {
    }
    TStringList List;
    List.SetText(Input);
    OemToAnsi(A);
    AnsiUpperCase(B);
    return 0;
}
