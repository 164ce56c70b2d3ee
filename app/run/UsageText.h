// The bilingual usage text of `cumulor`, printed by --help and after a usage
// error; toolkit-free, so that both programs print the same one.
#pragma once

extern const char* const UsageText;
