// The matcher remembers the last star only: when a later literal fails, the
// star takes one more character. That gives the same answers as trying every
// split point, in time proportional to text length times pattern length.
#include "archive/NameMatching.h"

#include "platform/CodePages.h"
#include "platform/FileNames.h"

namespace {

bool Glob(const std::string& Text, const std::string& Pattern) {
    size_t T = 0, P = 0, StarP = std::string::npos, StarT = 0;
    while (T < Text.size()) {
        if (P < Pattern.size() && Pattern[P] != '*' && (Pattern[P] == '?' || Pattern[P] == Text[T])) {
            ++T;
            ++P;
        } else if (P < Pattern.size() && Pattern[P] == '*') {
            StarP = P++;
            StarT = T;
        } else if (StarP != std::string::npos) {
            P = StarP + 1;
            T = ++StarT;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == '*') ++P;
    return P == Pattern.size();
}

} // namespace

bool WildcardMatch(const std::string& Text, const std::string& Pattern) {
    if (Text.empty()) return Pattern.empty();
    if (Pattern == "*.*" || Pattern == "*") return true;
    return Glob(Text, Pattern);
}

bool NameMatchesMask(const std::string& Name, const std::string& Mask) {
    const std::string UpperName = UpperCase(Name);
    const std::string UpperMask = UpperCase(Mask);
    const std::string MaskDir = ExtractFilePath(UpperMask);
    if (!MaskDir.empty() && !WildcardMatch(ExtractFilePath(UpperName), MaskDir)) return false;
    return WildcardMatch(ExtractFileName(UpperName), ExtractFileName(UpperMask));
}
