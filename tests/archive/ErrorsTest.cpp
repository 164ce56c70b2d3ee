// The message table, the exception tree's codes and messages, and the
// classification of caught exceptions.
#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// The ranges in the set are the oracle: every code from -2 to 599 must have a text exactly when it
// is in the set. A text that goes missing and a text that turns up in a gap, such as 39 or 65,
// both fail, so a new code needs its range widened here too.
TEST(MessageText, LooksUpEveryUsedCodeAndNothingElse) {
    std::set<int32_t> Used;
    auto AddRange = [&](int32_t First, int32_t Last) {
        // Both ends count, so AddRange(513, 513) adds one code.
        for (int32_t Code = First; Code <= Last; ++Code) Used.insert(Code);
    };
    AddRange(1, 38), AddRange(40, 43), AddRange(50, 64), AddRange(80, 84), AddRange(100, 142);
    AddRange(150, 155), AddRange(200, 206), AddRange(250, 264), AddRange(290, 291), AddRange(310, 316);
    AddRange(400, 402), AddRange(513, 513);
    // The scan starts below zero and runs past 513, the last used code, so a lookup outside the
    // table has to give an empty text.
    for (int32_t Code = -2; Code < 600; ++Code)
        EXPECT_EQ(!MessageText(Code).empty(), Used.count(Code) == 1) << Code;
    EXPECT_EQ(MessageText(INT32_MIN), "");
}

TEST(MessageText, ExactTexts) {
    // Texts come back raw: placeholders such as %d stay unfilled, and the space at the end of 32
    // and on both sides of 310 belongs to the text.
    const std::pair<int32_t, const char*> Cases[] = {
        {1, "Cannot extract file - newer version required"},
        {32, "Specify spanned image file # "},
        {37, "Insert span number %d of the spanned file set"},
        {38, "Error creating Log File"},
        {64, "Invalid file - not a cabinet file"},
        {116, "Compression Ratio: %2.0f%%"},
        {204, "VMS: Failed to read %d bytes from swap file %s"},
        {310, " added "},
        {513, "Unhandled Entity"},
    };
    for (const auto& [Code, Text] : Cases) EXPECT_EQ(MessageText(Code), Text) << Code;
}

// Each raise gives the right class family, code and message.
TEST(EAbException, ConstructorsSetCodeAndMessage) {
    // Each row holds a function that throws, not an exception object, so the thrown object keeps
    // its own class; storing rows as EAbException would slice them.
    struct Case {
        std::function<void()> Raise;
        int32_t Code;
        std::string Message;
    };
    // Arguments replace the placeholders of the table text, so 201 with 7 reads "invalid origin
    // 7", and a negative count keeps its sign. An exception made from a bare message has code 0.
    const Case Cases[] = {
        {[] { throw EAbZipVersion(); }, 1, "Cannot extract file - newer version required"},
        {[] { throw EAbUserAbort(); }, 9, "Process aborted by user"},
        {[] { throw EAbFileNotFound(); }, 25, "File not found"},
        {[] { throw EAbVMSInvalidOrigin(7); }, 201, "VMS: invalid origin 7, should be 0, 1, 2"},
        {[] { throw EAbVMSErrorOpenSwap("S.tmp"); }, 202, "VMS: Cannot open swap file S.tmp"},
        {[] { throw EAbVMSReadFail(512, "N"); }, 204, "VMS: Failed to read 512 bytes from swap file N"},
        {[] { throw EAbVMSWriteFail(-1, "N"); }, 205, "VMS: Failed to write -1 bytes to swap file N"},
        {[] { throw EAbBBSReadTooManyBytes(70000); }, 40, "BBS: request to read too many bytes [70000]"},
        {[] { throw EAbBBSWriteTooManyBytes(3); }, 43, "BBS: request to write too many bytes [3]"},
        {[] { throw EAbInvalidCabFile(); }, 64, "Invalid file - not a cabinet file"},
        {[] { throw EAbFDICopyError(); }, 61, "FDI cannot enumerate files"},
        {[] { throw EAbGzipInvalid(); }, 400, "Invalid Gzip"},
        {[] { throw EAbException("Path not found"); }, 0, "Path not found"},
    };
    for (const Case& C : Cases) {
        try {
            C.Raise();
            // Reached only when Raise returns; without it a row that throws nothing would pass.
            ADD_FAILURE() << "nothing raised";
        } catch (const EAbException& E) {
            EXPECT_EQ(E.ErrorCode, C.Code);
            EXPECT_EQ(E.Message(), C.Message);
            EXPECT_STREQ(E.what(), C.Message.c_str());
        }
    }
}

// EXPECT_THROW accepts a class derived from the named one, so these lines pin the inheritance that
// callers' catch clauses depend on. The swap file errors belong to the zip family.
TEST(EAbException, FamiliesCatchTheirMembers) {
    EXPECT_THROW(throw EAbReadError(), EAbZipException);
    EXPECT_THROW(throw EAbVMSSeekFail("x"), EAbZipException);
    EXPECT_THROW(throw EAbNoCabinetDll(), EAbCabException);
    EXPECT_THROW(throw EAbGzipBadCRC(), EAbGzipException);
    EXPECT_THROW(throw EAbBadStream(), Exception);
}

TEST(EAbBadStream, WrapsAnotherException) {
    try {
        throw EFOpenError("M");
    } catch (const Exception& E) {
        // Built inside the handler, while the EFOpenError is still the current exception. The
        // constructor sees only a const Exception&, yet the rethrow below must give EFOpenError
        // back, so a copy made through that reference would not do.
        const EAbBadStream Wrapped(E);
        EXPECT_EQ(Wrapped.Message(), "Invalid Stream\r\nM");
        EXPECT_EQ(Wrapped.ErrorCode, 21);
        ASSERT_TRUE(Wrapped.WrappedException);
        EXPECT_THROW(std::rethrow_exception(Wrapped.WrappedException), EFOpenError);
    }
    // The line break is added even when the inner message is empty; only the default constructor
    // leaves it out.
    EXPECT_EQ(EAbBadStream(Exception("")).Message(), "Invalid Stream\r\n");
    EXPECT_EQ(EAbBadStream().Message(), "Invalid Stream");
    EXPECT_FALSE(EAbBadStream().WrappedException);
}

TEST(ClassifyException, FirstMatchingRuleWins) {
    struct Case {
        std::function<void()> Raise;
        TAbErrorClass Class;
        int32_t Code;
    };
    // An archive exception keeps its own code, and EAbReadError counts as archive, not as filer
    // like EReadError. EInOutError passes on its 2, the remaining rows give 0, and bad_alloc shows
    // that exceptions from outside the Exception tree are accepted as well.
    const Case Cases[] = {
        {[] { throw EAbZipBadCRC(); }, errArchive, 23},
        {[] { throw EAbReadError(); }, errArchive, 29},
        {[] { throw EAbException("Path not found"); }, errArchive, 0},
        {[] { throw EInOutError("Fichier introuvable", 2); }, errInOut, 2},
        {[] { throw EReadError("r"); }, errFiler, 0},
        {[] { throw EWriteError("w"); }, errFiler, 0},
        {[] { throw EFOpenError("o"); }, errFileOpen, 0},
        {[] { throw EFCreateError("c"); }, errFileCreate, 0},
        {[] { throw EListError("l"); }, errOther, 0},
        {[] { throw Exception("plain"); }, errOther, 0},
        {[] { throw std::bad_alloc(); }, errOther, 0},
    };
    for (const Case& C : Cases) {
        try {
            C.Raise();
        } catch (const std::exception& E) {
            TAbErrorClass Class = errArchive;
            // No row expects -1, so a call that leaves the code unset fails.
            int32_t Code = -1;
            ClassifyException(E, Class, Code);
            EXPECT_EQ(Class, C.Class) << E.what();
            EXPECT_EQ(Code, C.Code) << E.what();
        }
    }
}

} // namespace
