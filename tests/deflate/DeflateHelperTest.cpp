// Options object: defaults, level letters and the setters that mark '?'.
#include "deflate/DeflateHelper.h"

#include <gtest/gtest.h>

// A new helper reads 'n' yet holds 8, 32 and 16, whereas applying 'n' after a change sets 16, 32
// and 24, as the last row of the next test shows. Setting the current letter, in either case, does
// nothing, so code that wants the real 'n' values must move to another letter first.
TEST(DeflateHelper, DefaultsMatchLetterN) {
    TAbDeflateHelper Helper;
    EXPECT_EQ(Helper.LevelLetter(), 'n');
    EXPECT_EQ(Helper.Options(), 15);
    EXPECT_EQ(Helper.SufficientLength(), 8);
    EXPECT_EQ(Helper.ChainLimit(), 32);
    EXPECT_EQ(Helper.LazyLimit(), 16);
    EXPECT_EQ(Helper.VerifierValue(), 0xFFFFFFFFu);
    EXPECT_EQ(Helper.WindowBytes(), 32768);
    Helper.SetLevelLetter('N');
    EXPECT_EQ(Helper.SufficientLength(), 8) << "applying the current letter changes nothing";
}

TEST(DeflateHelper, LevelLetters) {
    struct Case {
        char Letter;
        int32_t StartOptions, Options, Sufficient, Chain, Lazy;
    };
    // Letters touch only some option bits. '0' turns 31 into 17: the low four bits become 1 and
    // bit 16 stays. 'f' sets the low three and keeps bit 8 as it was, so 8 gives 15 but 0 gives 7.
    // In the last row 'n' takes effect because changing the options has already replaced the
    // initial letter with '?'.
    const Case Cases[] = {
        {'x', 15, 15, 64, 4096, 258},
        {'X', 0, 15, 64, 4096, 258},
        {'0', 15 | 16, 1 | 16, 8, 32, 16},
        {'2', 0, 15, 8, 32, 16},
        {'f', 8, 15, 4, 32, 6},
        {'f', 0, 7, 4, 32, 6},
        {'s', 32, 39, 4, 4, 4},
        {'n', 1 | 32, 15 | 32, 16, 32, 24},
    };
    for (const Case& C : Cases) {
        TAbDeflateHelper Helper;
        Helper.SetOptions(C.StartOptions);
        Helper.SetLevelLetter(C.Letter);
        EXPECT_EQ(Helper.LevelLetter(), std::tolower(C.Letter)) << C.Letter;
        EXPECT_EQ(Helper.Options(), C.Options) << C.Letter;
        EXPECT_EQ(Helper.SufficientLength(), C.Sufficient) << C.Letter;
        EXPECT_EQ(Helper.ChainLimit(), C.Chain) << C.Letter;
        EXPECT_EQ(Helper.LazyLimit(), C.Lazy) << C.Letter;
    }
    TAbDeflateHelper Helper;
    Helper.SetLevelLetter('q');
    EXPECT_EQ(Helper.LevelLetter(), 'n') << "an unknown letter is ignored";
}

TEST(DeflateHelper, SettersClampAndMarkLetter) {
    TAbDeflateHelper Helper;
    Helper.SetSufficientLength(8);
    EXPECT_EQ(Helper.LevelLetter(), 'n') << "an unchanged value keeps the letter";
    Helper.SetSufficientLength(2);
    EXPECT_EQ(Helper.SufficientLength(), 4);
    EXPECT_EQ(Helper.LevelLetter(), '?');
    // Unlike the other two limits, which are raised to at least 4, the chain limit keeps a
    // negative value as given.
    Helper.SetChainLimit(-1);
    EXPECT_EQ(Helper.ChainLimit(), -1);
    Helper.SetLazyLimit(-5);
    EXPECT_EQ(Helper.LazyLimit(), 4);
    TAbDeflateHelper Other;
    Other.SetOptions(15 | 16);
    EXPECT_EQ(Other.LevelLetter(), '?');
}

// Assign copies settings but not the results of a run. The counts differ between source and
// target, so copying either one would show.
TEST(DeflateHelper, AssignKeepsTheCounts) {
    TAbDeflateHelper Source;
    Source.SetPasswordText("secret");
    Source.SetPartLimit(512);
    Source.SetCompressedCount(7);
    Source.SetPlainCount(9);
    TAbDeflateHelper Target;
    Target.SetCompressedCount(1);
    Target.SetPlainCount(2);
    Target.Assign(Source);
    EXPECT_EQ(Target.PasswordText(), "secret");
    EXPECT_EQ(Target.PartLimit(), 512);
    EXPECT_EQ(Target.CompressedCount(), 1);
    EXPECT_EQ(Target.PlainCount(), 2);
}
