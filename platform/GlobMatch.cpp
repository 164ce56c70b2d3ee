// See GlobMatch.h.
#include "platform/GlobMatch.h"

namespace {

char Fold(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C;
}

} // namespace

bool GlobMatch(const std::string& Text, const std::string& Pattern, bool IgnoreAsciiCase) {
    const auto Same = [IgnoreAsciiCase](char A, char B) {
        return IgnoreAsciiCase ? Fold(A) == Fold(B) : A == B;
    };
    size_t T = 0, P = 0, StarP = std::string::npos, StarT = 0;
    while (T < Text.size()) {
        if (P < Pattern.size() && (Pattern[P] == '?' || (Pattern[P] != '*' && Same(Pattern[P], Text[T])))) {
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
