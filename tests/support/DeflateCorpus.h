// Generated inputs for the encoder's tests: the small sizes, runs, English-like
// text, a database script of the kind the program merges, binary records,
// random bytes, and repeats at the distances where the encoder's rules change.
// Every input comes from a fixed seed, so failures reproduce.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace DeflateCorpus {

using Bytes = std::vector<uint8_t>;

struct Input {
    std::string Name;
    Bytes Data;
};

// The range covers the string's whole length, so a zero byte inside it is kept, and no terminator
// is added.
inline Bytes FromText(const std::string& Text) {
    return Bytes(Text.begin(), Text.end());
}

// Spends one 32-bit draw on each byte and keeps its low eight bits. The standard fixes what
// std::mt19937 yields for a seed, so the bytes are the same on every platform.
inline Bytes RandomBytes(std::size_t Size, uint32_t Seed) {
    std::mt19937 rng(Seed);
    Bytes out(Size);
    for (auto& b : out) b = static_cast<uint8_t>(rng() & 0xFF);
    return out;
}

// Draws in a fixed order, whatever the compiler does with the evaluation order of an expression.
class Draw {
public:
    explicit Draw(uint32_t Seed) : FRng(Seed) {}
    // Gives 0 to Below - 1; Below must not be zero. A plain remainder is used because the results
    // of std::uniform_int_distribution differ between standard libraries, which would change the
    // corpus.
    uint32_t operator()(uint32_t Below) { return static_cast<uint32_t>(FRng() % Below); }
    uint32_t Any() { return static_cast<uint32_t>(FRng()); }

private:
    std::mt19937 FRng;
};

inline std::string EnglishText(std::size_t Size, uint32_t Seed) {
    static const char* const words[] = {
        "the",    "school", "class",   "pupil",  "teacher", "of",     "and",      "a",       "to",
        "in",     "backup", "merge",   "folder", "result",  "is",     "that",     "with",    "for",
        "report", "term",   "grade",   "lesson", "reading", "garden", "morning",  "library", "history",
        "quiet",  "bright", "evening", "window", "number",  "Monday", "Thursday", "French",  "science"};
    Draw draw(Seed);
    std::string out;
    while (out.size() < Size) {
        // 4 to 17 words.
        const int sentence = 4 + static_cast<int>(draw(14));
        for (int w = 0; w < sentence; ++w) {
            std::string word = words[draw(std::size(words))];
            // Words that already start with a capital, such as "Monday", lose nothing; 'a' (97)
            // becomes 'A' (65).
            if (w == 0) word[0] = static_cast<char>(word[0] - ('a' <= word[0] && word[0] <= 'z' ? 32 : 0));
            out += word;
            out += w + 1 < sentence ? " " : ". ";
        }
        if (draw(5) == 0) out += "\r\n";
    }
    // The loop stops only after a whole sentence, so the text may overshoot; the cut gives exactly
    // Size bytes, perhaps in mid-word.
    out.resize(Size);
    return out;
}

inline std::string SqlScript(std::size_t Size, uint32_t Seed) {
    static const char* const names[] = {"DUPONT",  "MARTIN", "BERNARD", "THOMAS", "PETIT",   "ROBERT",
                                        "RICHARD", "DURAND", "DUBOIS",  "MOREAU", "LAURENT", "SIMON"};
    static const char* const firsts[] = {"Marie",  "Jean", "Lucas", "Emma",
                                         "Louise", "Hugo", "Chloe", "Jules"};
    Draw draw(Seed);
    std::string out = "SET DATABASE COLLATION \"French\"\r\n"
                      "CREATE CACHED TABLE ELEVE(ID INTEGER NOT NULL PRIMARY KEY,NOM VARCHAR(40),"
                      "PRENOM VARCHAR(40),NAISSANCE DATE,CLASSE INTEGER,SEXE CHAR(1))\r\n";
    int id = 1;
    while (out.size() < Size) {
        // About one row in 400 is preceded by a new table. It takes the number of the row that
        // follows, and id grows with each row, so no table name comes twice.
        if (draw(400) == 0)
            out += "CREATE CACHED TABLE NOTE" + std::to_string(id) +
                   "(ID INTEGER,ELEVE INTEGER,VALEUR DOUBLE)\r\n";
        const char* name = names[draw(std::size(names))];
        const char* first = firsts[draw(std::size(firsts))];
        // The literals below supply the missing digits, which keeps each date valid: year 13,
        // month 5 and day 7 give '2013-05-17'. Days run from 10 to 19.
        const uint32_t year = 10 + draw(10), month = 1 + draw(9), day = draw(10), group = draw(30);
        const char* sex = draw(2) ? "F" : "M";
        out += "INSERT INTO ELEVE VALUES(" + std::to_string(id++) + ",'" + name + "','" + first + "','20" +
               std::to_string(year) + "-0" + std::to_string(month) + "-1" + std::to_string(day) + "'," +
               std::to_string(group) + ",'" + sex + "')\r\n";
    }
    out.resize(Size);
    return out;
}

// Fixed-size records with small integers, counters and floats, as program data looks.
inline Bytes BinaryRecords(std::size_t Size, uint32_t Seed) {
    Draw draw(Seed);
    Bytes out;
    uint32_t counter = 0;
    while (out.size() < Size) {
        const uint32_t small = draw(100);
        const uint32_t low = draw(65536);
        // The extra draw happens only when the first gives 0, so records use differing numbers of
        // draws, yet the seed still settles them all.
        const uint32_t rare = draw(3) == 0 ? draw.Any() : 0;
        // low stays under 65536, so the third field's upper half is 0x4000 in every record and
        // only its lower half varies.
        const uint32_t fields[4] = {counter++, small, 0x40000000u | low, rare};
        for (uint32_t f : fields)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(f >> (8 * i)));
    }
    out.resize(Size);
    return out;
}

// Random pieces copied from exactly Distance bytes back, with matches of 3, 4 and longer.
inline Bytes RepeatsAt(int32_t Distance, uint32_t Seed) {
    // With the same seed, the filler bytes below would replay the opening block and add repeats at
    // unintended distances.
    Draw draw(Seed + 1000);
    // The opening block is longer than Distance, so the first copy reads from index 100 and no
    // later one reaches before the start.
    Bytes out = RandomBytes(static_cast<std::size_t>(Distance) + 100, Seed);
    for (int piece = 0; piece < 60; ++piece) {
        // Lengths cycle through 3, 4 and a drawn 5 to 304, 20 pieces of each kind.
        const int length = piece % 3 == 0 ? 3 : piece % 3 == 1 ? 4 : 5 + static_cast<int>(draw(300));
        // The size grows with each byte, so the source moves along and the distance stays exact.
        for (int i = 0; i < length; ++i) out.push_back(out[out.size() - Distance]);
        for (int i = 0; i < 40; ++i) out.push_back(static_cast<uint8_t>(draw(256)));
    }
    return out;
}

// The varied corpus; Large adds one input above 4 MB.
inline std::vector<Input> Corpus(bool Large) {
    // Each generated input has its own seed, and the seeds RepeatsAt derives (1005 to 1010) meet
    // none of them. The runs need parentheses, meaning count and value; braces would list
    // elements. Deflate reaches back at most 32768 bytes, so the repeats at 32769 lie just out of
    // range.
    std::vector<Input> inputs = {
        {"empty", {}},
        {"one byte", {'A'}},
        {"two bytes", {0, 0}},
        {"three bytes", {'a', 'b', 'c'}},
        {"zero run", Bytes(100000, 0)},
        {"letter run", Bytes(70000, 'x')},
        {"text", FromText(EnglishText(300000, 1))},
        {"sql script", FromText(SqlScript(400000, 2))},
        {"binary", BinaryRecords(200000, 3)},
        {"random", RandomBytes(150000, 4)},
        {"repeats at 4095", RepeatsAt(4095, 5)},
        {"repeats at 4096", RepeatsAt(4096, 6)},
        {"repeats at 4097", RepeatsAt(4097, 7)},
        {"repeats at 32767", RepeatsAt(32767, 8)},
        {"repeats at 32768", RepeatsAt(32768, 9)},
        {"repeats at 32769", RepeatsAt(32769, 10)},
    };
    if (Large) {
        // 3,000,000 bytes of script followed by 1,500,000 of records, so the kind of data changes
        // within one input.
        Bytes big = FromText(SqlScript(3000000, 11));
        const Bytes tail = BinaryRecords(1500000, 12);
        big.insert(big.end(), tail.begin(), tail.end());
        inputs.push_back({"large mixed", std::move(big)});
    }
    return inputs;
}

} // namespace DeflateCorpus
