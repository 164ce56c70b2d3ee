// Formatting with the placeholders the message tables use, and the refusal of
// formats that do not fit their arguments.
#include "platform/Format.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, Placeholders) {
    EXPECT_EQ(Format("Insert disk number %d of the set", {3}), "Insert disk number 3 of the set");
    EXPECT_EQ(Format("%d|%d", {-42, int64_t{-2147483648LL}}), "-42|-2147483648");
    EXPECT_EQ(Format("%s and %s", {"a", std::string("b")}), "a and b");
    EXPECT_EQ(Format("CRC: %x", {uint32_t{0x352441C2}}), "CRC: 352441C2");
    // A plain int is shown as 32 bits, so -1 gives eight digits, not sixteen.
    EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
    EXPECT_EQ(Format("Ratio: %2.0f%%", {7.6}), "Ratio:  8%");
    EXPECT_EQ(Format("%2.0f", {100.0}), "100");
    // Without a precision, %f gives two decimals, not the six of C's printf. For %d, precision is
    // a minimum count of digits: 5 becomes "05" and 123 stays whole.
    EXPECT_EQ(Format("%f", {2.0}), "2.00");
    EXPECT_EQ(Format("%.2d", {5}), "05");
    EXPECT_EQ(Format("%.2d", {123}), "123");
    EXPECT_EQ(Format("PKBACK# %3.3d", {7}), "PKBACK# 007");
    EXPECT_EQ(Format("PKBACK# %3.3d", {1234}), "PKBACK# 1234");
    EXPECT_EQ(Format("[%-4d][%4s][%.2s]", {1, "ab", "xyz"}), "[1   ][  ab][xy]");
    EXPECT_EQ(Format("100%%", {}), "100%");
    EXPECT_EQ(Format("no placeholders", {1}), "no placeholders");
    EXPECT_EQ(Format("\xE9t\xE9 %s", {"\xFF"}), "\xE9t\xE9 \xFF");
}

TEST(Format, MismatchRaisesConvertError) {
    // With one text argument these fail by wrong type, missing argument, unknown letter or a
    // placeholder cut short. A surplus argument, by contrast, is ignored, as "no placeholders"
    // shows above.
    for (const char* Fmt : {"%d", "%s %s", "%q", "trailing %", "%-", "%5."})
        EXPECT_THROW(Format(Fmt, {"text"}), EConvertError) << Fmt;
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    EXPECT_THROW(Format("%d", {}), EConvertError);
}

} // namespace
