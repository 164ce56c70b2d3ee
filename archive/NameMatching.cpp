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
    const std::string NamePart = ExtractFileName(UpperName);
    const std::string MaskPart = ExtractFileName(UpperMask);
    // A folder entry ("dir\") or an empty name has an empty last part; the
    // match-all masks take it too, so that it is never passed over in silence.
    if (NamePart.empty() && (MaskPart == "*" || MaskPart == "*.*")) return true;
    return WildcardMatch(NamePart, MaskPart);
}
