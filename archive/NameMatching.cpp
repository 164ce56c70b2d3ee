// Name and mask rules of the engine: exact wildcard matching, and masks that
// ignore ASCII case and may carry a directory part.
#include "archive/NameMatching.h"

#include "platform/CodePages.h"
#include "platform/FileNames.h"
#include "platform/GlobMatch.h"

bool WildcardMatch(const std::string& Text, const std::string& Pattern) {
    if (Text.empty()) return Pattern.empty();
    if (Pattern == "*.*" || Pattern == "*") return true;
    return GlobMatch(Text, Pattern, false);
}

bool NameMatchesMask(const std::string& Name, const std::string& Mask) {
    const std::string UpperName = UpperCase(Name);
    const std::string UpperMask = UpperCase(Mask);
    const std::string MaskDir = ExtractFilePath(UpperMask);
    if (!MaskDir.empty() && !WildcardMatch(ExtractFilePath(UpperName), MaskDir)) return false;
    return WildcardMatch(ExtractFileName(UpperName), ExtractFileName(UpperMask));
}
