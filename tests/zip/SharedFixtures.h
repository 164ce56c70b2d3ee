// The team's shared fixtures live beside the repository (../shared), not in
// it: tests that read them skip with this message on a clone that has none.
#pragma once

#include <filesystem>
#include <string>

namespace SharedFixtures {

inline const std::string kLegacy = std::string(CUMULOR_SHARED_FIXTURES) + "/legacy/";

inline bool HaveLegacy() {
    return std::filesystem::is_directory(kLegacy);
}

inline std::string Missing() {
    return "shared fixtures not found at " + kLegacy + " (../shared is absent); skipped";
}

} // namespace SharedFixtures
