// The ordered list of text lines used by the merge and by file collection.
// Loading splits at CR, LF or CR LF and stops at a NUL byte; saving ends every
// line with CR LF. An index outside 0 .. Count-1 raises EListError
// "Indice de liste hors limites (%d)" with that index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;

class TStringList {
public:
    int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
    const std::string& Get(int32_t Index) const;
    const std::string& operator[](int32_t Index) const { return Get(Index); }
    void Put(int32_t Index, const std::string& Line);
    // Gives the new line's index.
    int32_t Add(const std::string& Line);
    // Index may be Count (appends).
    void Insert(int32_t Index, const std::string& Line);
    void Delete(int32_t Index);
    void Clear() { FLines.clear(); }
    // First index of an equal line (byte for byte), or -1.
    int32_t IndexOf(const std::string& Line) const;

    // Replaces the lines by those of Text.
    void SetText(const std::string& Text);
    // Every line followed by CR LF.
    std::string Text() const;

    // Raise the stream's EFOpenError / EFCreateError and read/write errors.
    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(TStream& Stream);
    void SaveToFile(const std::string& FileName) const;
    void SaveToStream(TStream& Stream) const;

private:
    [[noreturn]] static void RaiseIndexError(int32_t Index);

    std::vector<std::string> FLines;
};
