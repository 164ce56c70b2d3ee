// File handling around the in-memory merger (ScriptMerge.h).
#include "app/run/Concatenation.h"

#include "app/run/RunFiles.h"
#include "app/run/RunTexts.h"
#include "app/run/ScriptMerge.h"
#include "platform/StringList.h"
#include "platform/TextFiles.h"

std::vector<std::string> ReadScriptLines(const std::string& FileName) {
    TTextFileReader Reader;
    Reader.Reset(FileName);
    std::vector<std::string> Lines;
    while (!Reader.Eof()) Lines.push_back(Reader.ReadLine());
    return Lines;
}

std::string TotalText(int32_t Total) {
    return std::string(TotalTextPrefix) + std::to_string(Total);
}

void Concatenation(TRunState& State, TRunView& View) {
    const std::string BaseFile = State.ScriptFolder + BaseScript;
    TStringList Base;
    Base.LoadFromFile(BaseFile);
    std::vector<std::string> BaseLines;
    BaseLines.reserve(static_cast<size_t>(Base.Count()));
    for (int32_t I = 0; I < Base.Count(); ++I) BaseLines.push_back(Base.Get(I));
    TScriptMerger Merger(std::move(BaseLines));

    for (int32_t N = 1; N <= State.ClassCount; ++N) {
        const auto Lines = ReadScriptLines(State.ScriptFolder + ClassScript(N));
        const int32_t Pupils = CountPrefix(Lines, PupilRowPrefix);
        State.PupilTotal += Pupils;
        View.SetTotalText(TotalText(State.PupilTotal));
        View.ShowProgress(std::string(MergingPhase), N * 100 / State.ClassCount);
        Merger.MergeClass(Lines, CountPrefix(Lines, ClassRowPrefix), Pupils);
    }

    TTextFileWriter Writer;
    Writer.Rewrite(BaseFile);
    for (const auto& Line : std::move(Merger).TakeLines()) Writer.WriteLine(Line);
    Writer.Close();
}
