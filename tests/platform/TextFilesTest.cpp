// The string list and the two text files on real files: line splitting, the
// reader's line ends and end of input, the writer's CR LF, and the French
// messages of their failures.
#include "platform/TextFiles.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "platform/StringList.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class TextFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& Bytes) {
        std::ofstream(Dir / "f.txt", std::ios::binary) << Bytes;
        return Name("f.txt");
    }
    std::string Read(const std::string& Leaf) {
        std::ifstream In(Dir / Leaf, std::ios::binary);
        std::stringstream Bytes;
        Bytes << In.rdbuf();
        return Bytes.str();
    }
    std::string Name(const std::string& Leaf) { return *InternalPath((Dir / Leaf).string()); }

    const TTempFolder Temp;
    const std::filesystem::path Dir = Temp.Path();
};

std::vector<std::string> ReadAll(TTextFileReader& Reader) {
    std::vector<std::string> Lines;
    while (!Reader.Eof()) Lines.push_back(Reader.ReadLine());
    return Lines;
}

TEST_F(TextFiles, ReaderLineEnds) {
    const std::string Long(70000, 'x'); // crosses the reader's buffer
    const struct {
        std::string Bytes;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\r\nb\r\r", {"a", "", "b", ""}},
        {"", {}},
        {"\r\n", {""}},
        {"a\x1A"
         "b\r\n",
         {"a"}},
        {"\x1A", {}},
        {std::string("\xE9t\xE9\0z\r", 6), {std::string("\xE9t\xE9\0z", 5)}},
        {Long + "\r\n" + Long, {Long, Long}},
        {std::string(65535, 'y') + "\r\nz", {std::string(65535, 'y'), "z"}},
    };
    for (const auto& Case : Cases) {
        TTextFileReader Reader;
        Reader.Reset(Write(Case.Bytes));
        EXPECT_EQ(ReadAll(Reader), Case.Lines) << Case.Bytes.substr(0, 20);
        EXPECT_EQ(Reader.ReadLine(), "");
        EXPECT_TRUE(Reader.Eof());
    }
}

TEST_F(TextFiles, ReaderReopensAtStart) {
    TTextFileReader Reader;
    const std::string Name = Write("one\r\ntwo\r\n");
    Reader.Reset(Name);
    EXPECT_EQ(Reader.ReadLine(), "one");
    Reader.Reset(Name);
    EXPECT_EQ(ReadAll(Reader), (std::vector<std::string>{"one", "two"}));
}

TEST_F(TextFiles, WriterEndsEveryLineWithCrLf) {
    TTextFileWriter Writer;
    Writer.Rewrite(Write("old content that must go"));
    for (const char* Line : {"a", "", "b\rc"}) Writer.WriteLine(Line);
    Writer.WriteLine(std::string(70000, 'z'));
    Writer.Close();
    EXPECT_EQ(Read("f.txt"), "a\r\n\r\nb\rc\r\n" + std::string(70000, 'z') + "\r\n");
}

TEST_F(TextFiles, FailuresCarryFrenchMessages) {
    TTextFileReader Reader;
    try {
        Reader.Reset(Name("missing.txt"));
        FAIL();
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.ErrorCode, 2);
        EXPECT_EQ(E.Message(), "Fichier introuvable");
    }
    try {
        Reader.ReadLine();
        FAIL();
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.ErrorCode, 103);
    }
    TTextFileWriter Writer;
    EXPECT_THROW(Writer.Rewrite(Name("no-such-dir") + "\\f.txt"), EInOutError);
    EXPECT_THROW(Writer.Rewrite(Name("")), EInOutError); // the folder itself
    EXPECT_THROW(Reader.Reset("C:\\elsewhere.txt"), EInOutError);
}

TEST_F(TextFiles, StringListSplitsAndStopsAtNul) {
    const struct {
        std::string Bytes;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {"\x1A\xFF", {"\x1A\xFF"}},
    };
    for (const auto& Case : Cases) {
        TStringList List;
        List.LoadFromFile(Write(Case.Bytes));
        ASSERT_EQ(List.Count(), static_cast<int32_t>(Case.Lines.size()));
        for (int32_t I = 0; I < List.Count(); ++I) EXPECT_EQ(List[I], Case.Lines[static_cast<size_t>(I)]);
    }
}

TEST_F(TextFiles, StringListEditsAndSaves) {
    TStringList List;
    List.SetText("b\nd");
    List.Insert(0, "a");
    List.Insert(2, "c");
    EXPECT_EQ(List.Add("e"), 4);
    List.Delete(4);
    List.Put(3, "D");
    EXPECT_EQ(List.IndexOf("c"), 2);
    EXPECT_EQ(List.IndexOf("x"), -1);
    List.SaveToFile(Name("out.txt"));
    EXPECT_EQ(Read("out.txt"), "a\r\nb\r\nc\r\nD\r\n");
    EXPECT_THROW(List.LoadFromFile(Name("missing.txt")), EFOpenError);
}

TEST(StringList, IndexOutOfRangeMessage) {
    TStringList List;
    List.Add("only");
    for (int32_t Index : {1, -1, 7}) {
        try {
            List.Get(Index);
            FAIL();
        } catch (const EListError& E) {
            EXPECT_EQ(E.Message(), "Indice de liste hors limites (" + std::to_string(Index) + ")");
        }
    }
    EXPECT_THROW(List.Insert(2, "x"), EListError);
    EXPECT_THROW(List.Delete(1), EListError);
    EXPECT_THROW(List.Put(-1, "x"), EListError);
    List.Insert(1, "end");
    EXPECT_EQ(List[1], "end");
}

} // namespace
