// The real program in batch mode on backups made with Info-ZIP zip: the
// folder it leaves, the archive it writes, what it prints and its exit code.
#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// The number is the class's count of pupils, and the expected totals rest on it: A and B give 1 +
// 2 = 3, all three classes 1 + 2 + 3 = 6.
const TClass A{"A", 1}, B{"B", 2}, C{"C", 3};

using TMembers = std::vector<std::pair<std::string, std::string>>;

// One zip to make in the work folder. Name includes the extension, and Script becomes the content
// of its vorn_bd.save member.
struct TBackup {
    std::string Name;
    std::string Script;
    // More members beside the script, and options for zip.
    TMembers Others = {};
    std::string Options = "";
};

void MakeBackups(const TRunFolder& Temp, const std::vector<TBackup>& Backups) {
    for (const TBackup& Backup : Backups) {
        // The script is listed ahead of the other members because FlipMiddleByte damages the first
        // member of the zip, which has to be the script.
        TMembers Members = {{"vorn_bd.save", Backup.Script}};
        Members.insert(Members.end(), Backup.Others.begin(), Backup.Others.end());
        MakeZip(Temp, Temp.Work() / Backup.Name, Members, Backup.Options);
    }
}

// Entries that are not backups, made by the shell: "mkfifo X.sav" and the like.
void MakeOthers(const TRunFolder& Temp, const std::vector<std::string>& Commands) {
    for (const std::string& Command : Commands) {
        const std::string Line = "cd " + Quote(Temp.Work()) + " && " + Command;
        // A failed ASSERT leaves this helper but not the calling test, which goes on and then
        // fails on the folder's names as well.
        ASSERT_EQ(std::system(Line.c_str()), 0) << Line;
    }
}

// OtherEntries are shell commands for MakeOthers, while NamesAfter is the complete listing
// expected after the run, in byte order: capitals sort before small letters, so VORN+.sav comes
// ahead of a.sav but after Copie.SAV.
struct TSuccessCase {
    const char* Name;
    std::vector<TBackup> Backups;
    std::vector<std::string> OtherEntries;
    std::vector<std::string> NamesAfter;
    TLines Merged;
    int Total;
};

TEST(BatchRun, MergesBackupsIntoVornPlus) {
    // Join ends the last line too unless its third argument is false, which the case without a
    // final line end uses.
    const std::string ScriptA = Join(Layout({A}), "\r\n"), ScriptB = Join(Layout({B}), "\r\n");
    // Whatever line ends the backups use, the result is compared with CR LF lines. Merged is the
    // layout of all the classes together, not the scripts one after the other.
    const TSuccessCase Cases[] = {
        {"two backups, CR LF",
         {{"a.sav", ScriptA}, {"b.sav", ScriptB}},
         {},
         {"VORN+.sav", "a.sav", "b.sav"},
         Layout({A, B}),
         3},
        {"three backups, bare LF and no final line end",
         {{"a.sav", Join(Layout({A}), "\n", false)},
          {"b.sav", Join(Layout({B}), "\n")},
          {"c.sav", Join(Layout({C}), "\n", false)}},
         {},
         {"VORN+.sav", "a.sav", "b.sav", "c.sav"},
         Layout({A, B, C}),
         6},
        // The total is the pupil rows of the result, one backup or many.
        {"a single backup, lone CR line ends",
         {{"a.sav", Join(Layout({C}), "\r")}},
         {},
         {"VORN+.sav", "a.sav"},
         Layout({C}),
         3},
        // Backups keep their names: letter case, extension and all.
        {"upper- and mixed-case extensions and a backup named .zip",
         {{"Copie.SAV", ScriptA}, {"y.zip", ScriptB}, {"Zeta.Sav", Join(Layout({C}), "\r\n")}},
         {},
         {"Copie.SAV", "VORN+.sav", "Zeta.Sav", "y.zip"},
         Layout({A, B, C}),
         6},
        {"stored backups",
         {{"a.sav", ScriptA, {}, "-0"}, {"b.sav", ScriptB, {}, "-0"}},
         {},
         {"VORN+.sav", "a.sav", "b.sav"},
         Layout({A, B}),
         3},
        // Only the script leaves a backup: other members change nothing.
        {"backups holding other members",
         {{"a.sav", ScriptA, {{"VORN+.zip", "not a zip"}, {"classe1.sove", ScriptB}}},
          {"b.sav", ScriptB, {{"notes.save", ScriptA}, {"aaa.save", ScriptA}}}},
         {},
         {"VORN+.sav", "a.sav", "b.sav"},
         Layout({A, B}),
         3},
        // Only regular files are backups; the others stay as they are.
        {"a folder, a FIFO and links named like backups",
         {{"a.sav", ScriptA}, {"b.sav", ScriptB}},
         {"mkdir Anciennes.sav", "mkfifo tube.sav", "ln -s nowhere.sav dangling.zip", "ln -s a.sav lien.sav"},
         {"Anciennes.sav", "VORN+.sav", "a.sav", "b.sav", "dangling.zip", "lien.sav", "tube.sav"},
         Layout({A, B}),
         3},
    };
    for (const TSuccessCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRunFolder Temp;
        MakeBackups(Temp, Case.Backups);
        MakeOthers(Temp, Case.OtherEntries);
        // Taken after the odd entries are made and just before the run, so any difference later on
        // is the program's doing.
        const TFolder Before = Contents(Temp.Work());

        const TRun Run = RunBatch(Temp);
        EXPECT_EQ(Run.Exit, 0);
        // The whole output is compared, not a part of it, so a stray line on either stream fails
        // the case.
        EXPECT_EQ(Run.Out, Finished(Case.Total, Temp.Work()));
        EXPECT_EQ(Run.Err, "");

        const TFolder After = Contents(Temp.Work());
        // An exact list of names also catches temporary files left behind, which the loop below
        // would not see, as it goes through the earlier entries only.
        EXPECT_EQ(Names(After), Case.NamesAfter);
        // Every earlier entry must keep its bytes. A vanished one is read as empty here instead of
        // throwing, and the comparison of names above reports it as missing.
        for (const auto& [Name, Bytes] : Before)
            EXPECT_EQ(After.count(Name) ? After.at(Name) : "", Bytes) << Name;
        // The expected text begins with the archive's list of members, so a second member in
        // VORN+.sav would fail here just as a wrong script would.
        EXPECT_EQ(OutputContent(Temp, Temp.Work() / "VORN+.sav"),
                  "vorn_bd.save\n--\n" + Join(Case.Merged, "\r\n"));
    }
}

// The offset and size of the first member's data in a zip written by zip -X.
std::pair<size_t, size_t> FirstMemberData(const std::string& Zip) {
    // Reads a little-endian number from its highest byte down: the bytes 34 12 (hex) give 0x12
    // first, then 0x1234. The cast matters where char is signed, since a byte above 127 would
    // otherwise set all the higher bits of Value.
    auto Field = [&](size_t At, int Bytes) {
        size_t Value = 0;
        for (int I = Bytes - 1; I >= 0; --I) Value = Value << 8 | static_cast<unsigned char>(Zip[At + I]);
        return Value;
    };
    // In a zip's local header, 30 fixed bytes are followed by the name and the extra field, whose
    // lengths are at 26 and 28; the compressed size is at 18. For vorn_bd.save, 12 letters with no
    // extra field, the data starts at 30 + 12 = 42.
    return {30 + Field(26, 2) + Field(28, 2), Field(18, 4)};
}

// Changes one bit halfway through the first member's data. The headers and the file's length stay
// as they were, so the zip still opens and the damage shows only when the member is read. The
// member must not be empty, or the byte changed would lie outside its data.
void FlipMiddleByte(const fs::path& Zip) {
    std::string Bytes = ReadFile(Zip);
    const auto [Start, Size] = FirstMemberData(Bytes);
    Bytes[Start + Size / 2] = static_cast<char>(Bytes[Start + Size / 2] ^ 0x10);
    WriteFile(Zip, Bytes);
}

// The message is French throughout; the engine's words may only come on one
// last line, the technical detail.
void ExpectFrenchBeforeTheDetail(const std::string& Err) {
    std::string French = Err;
    const size_t Detail = Err.find("\nDétail technique : ");
    // Without a detail line the whole message has to be French. With one, the French part ends
    // just before it and keeps its final line end.
    if (Detail != std::string::npos) {
        French = Err.substr(0, Detail + 1);
        // The search starts behind the line break that opens the detail, so the next break found
        // is the one that ends it, and that must be the last byte of the message.
        EXPECT_EQ(Err.find('\n', Detail + 1), Err.size() - 1) << "the detail is not the last line: " << Err;
    }
    // The search respects letter case and the words are chosen to miss French ones: neither
    // "erreur" nor "invalide" matches "error" or "Invalid".
    for (const char* Engine : {"Failed", "CRC Check", "Unhandled", "Archive Type", "Inflate", "error",
                               "Internal cause", "Item data", "Invalid", "stream", "code"})
        EXPECT_EQ(French.find(Engine), std::string::npos) << Engine << " in " << Err;
}

// Backups become real zips through MakeBackups, whereas Extra is written to the folder byte for
// byte, for entries that are empty, stale or no zip at all.
struct TFailureCase {
    const char* Name;
    std::vector<TBackup> Backups;
    TFolder Extra;
    // Done to the folder after the backups are made.
    std::function<void(const fs::path& Work)> Damage;
    // Pieces of the message, in order.
    std::vector<std::string> Message;
};

TEST(BatchRun, RefusesBadInputInFrenchAndLeavesTheFolderAsItWas) {
    TLines NoMef = Layout({A});
    // Removes the lines equal to this text in full, so it must match what Layout writes, character
    // for character. The merge then looks for the table past the last line: if 40 lines are left,
    // numbered 0 to 39, the detail names index 40, which is NoMef.size().
    std::erase(NoMef, "CREATE CACHED TABLE MEF(ID INTEGER)");
    const std::string ScriptA = Join(Layout({A}), "\r\n"), ScriptB = Join(Layout({B}), "\r\n");
    const std::vector<TBackup> Good = {{"a.sav", ScriptA}, {"b.sav", ScriptB}};
    const std::string Again = "puis relancez le traitement.",
                      Untouched = " Le dossier n'a pas été modifié.\n";
    std::string RandomBytes(64 * 1024, '\0');
    // A fixed seed gives the same bytes on every run and platform, since the standard defines this
    // generator's sequence; each byte keeps the low 8 bits of a number.
    std::mt19937 Random(7);
    for (char& Byte : RandomBytes) Byte = static_cast<char>(Random());
    // The initialisers follow the order of TFailureCase: name, backups, extra files, damage,
    // message. Where a message contains the folder's path, it is split in two pieces around the
    // part that changes from run to run.
    const TFailureCase Cases[] = {
        {"an empty folder", {}, {}, {}, {"Le dossier « ", "/work » ne contient aucune sauvegarde", Again}},
        {"a base script without an anchor",
         {{"a.sav", Join(NoMef, "\r\n")}, {"b.sav", ScriptB}},
         {},
         {},
         {"La sauvegarde « a.sav », qui sert de base à la fusion, ne contient pas toutes les tables", Again,
          "\nDétail technique : Indice de liste hors limites (" + std::to_string(NoMef.size()) + ")\n"}},
        {"an earlier result in the folder",
         {{"a.sav", ScriptA}, {"VORN+.sav", ScriptA}},
         {},
         {},
         {"Le dossier contient déjà 'VORN+.sav', le résultat d'un traitement précédent. Déplacez ou "
          "supprimez "
          "ce fichier, puis relancez le traitement.\n"}},
        {"an earlier output archive in the folder",
         {{"a.sav", ScriptA}, {"vorn+.ZIP", ScriptA}},
         {},
         {},
         {"Le dossier contient déjà 'vorn+.ZIP', le résultat d'un traitement précédent. Déplacez ou "
          "supprimez "
          "ce fichier, puis relancez le traitement.\n"}},
        {"leftovers that no journal explains",
         Good,
         {{"classe1.sove", "stale"}, {"vorn_bd.sive", "parked"}},
         {},
         {"Le dossier contient des fichiers laissés par un traitement interrompu : vorn_bd.sive, "
          "classe1.sove. "
          "Déplacez ou supprimez ces fichiers, puis relancez le traitement.\n"}},
        {"a flipped byte in a stored backup",
         {{"a.sav", ScriptA}, {"b.sav", ScriptB, {}, "-0"}},
         {},
         [](const fs::path& Work) { FlipMiddleByte(Work / "b.sav"); },
         {"La sauvegarde « b.sav » est endommagée : son contenu ne correspond plus à sa somme de contrôle.",
          Again, "\nDétail technique : Failed CRC Check"}},
        {"a flipped byte in a deflated backup",
         Good,
         {},
         [](const fs::path& Work) { FlipMiddleByte(Work / "b.sav"); },
         {"La sauvegarde « b.sav » est endommagée : ", Again, "\nDétail technique : "}},
        {"a flipped byte in the base backup",
         Good,
         {},
         [](const fs::path& Work) { FlipMiddleByte(Work / "a.sav"); },
         {"La sauvegarde « a.sav » est endommagée : ", Again}},
        {"a truncated backup",
         Good,
         {},
         [](const fs::path& Work) { fs::resize_file(Work / "b.sav", fs::file_size(Work / "b.sav") / 2); },
         {"La sauvegarde « b.sav » est incomplète : le fichier est plus court qu'il ne devrait l'être",
          "Copiez-la à nouveau depuis sa source", Again, "\nDétail technique : Unhandled Archive Type"}},
        {"a zip without vorn_bd.save",
         {{"a.sav", ScriptA}, {"b.sav", "", {{"notes.txt", "x"}}}},
         {},
         [](const fs::path& Work) {
             // b.sav holds vorn_bd.save and notes.txt; keep only notes.txt.
             std::system(("zip -q -d " + Quote(Work / "b.sav") + " vorn_bd.save").c_str());
         },
         {"La sauvegarde « b.sav » ne contient pas de base VORN (vorn_bd.save)", Again}},
        {"an unrelated zip beside the backups",
         Good,
         {},
         [](const fs::path& Work) {
             // Made by the shell because MakeBackups puts a vorn_bd.save in every zip. The photo
             // is removed again, so the zip is the only entry added to the folder.
             std::system(("cd " + Quote(Work) +
                          " && echo photo >photo.jpg && zip -q Photos.zip photo.jpg && "
                          "rm photo.jpg")
                             .c_str());
         },
         {"La sauvegarde « Photos.zip » ne contient pas de base VORN", Again}},
        {"a 0-byte backup", Good, {{"vide.sav", ""}}, {}, {"La sauvegarde « vide.sav » est vide", Again}},
        {"a backup that is not a zip",
         Good,
         {{"texte.sav", "INSERT INTO ELEVE VALUES(1)\r\n"}},
         {},
         {"Le fichier « texte.sav » n'est pas une sauvegarde VORN : ce n'est pas une archive zip.",
          "Retirez-le du dossier", Again}},
        {"a backup with a password",
         {{"a.sav", ScriptA}, {"b.sav", ScriptB, {}, "-P secret"}},
         {},
         {},
         {"La sauvegarde « b.sav » est protégée par un mot de passe", Again}},
        // A class script that is no VORN script would add nothing, silently;
        // the names are kept on failure too.
        {"a class backup whose script is random bytes",
         {{"Copie.SAV", ScriptA}, {"Zeta.Sav", RandomBytes}},
         {},
         {},
         {"La sauvegarde « Zeta.Sav » ne contient pas une base VORN utilisable", Again, Untouched}},
        // The same class twice would count its pupils twice, whatever the
        // archives around the script.
        {"the same script in two backups",
         {{"a.sav", ScriptA}, {"b.sav", ScriptB}, {"Copie de a.sav", ScriptA, {}, "-0"}},
         {},
         {},
         {"Les sauvegardes « a.sav » et « Copie de a.sav » contiennent exactement la même base", Again,
          Untouched}},
        {"two backups of one name",
         {{"a.sav", ScriptA}, {"a.zip", ScriptB}},
         {},
         {},
         {"Les sauvegardes « a.sav » et « a.zip » portent le même nom", Again}},
    };
    for (const TFailureCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRunFolder Temp;
        MakeBackups(Temp, Case.Backups);
        // Extra files come after the backups and before the damage, so Damage finds the folder
        // complete.
        for (const auto& [Name, Bytes] : Case.Extra) WriteFile(Temp.Work() / Name, Bytes);
        // Most cases leave Damage empty, and calling an empty std::function throws.
        if (Case.Damage) Case.Damage(Temp.Work());
        // The snapshot includes the damage, so the last check of the loop compares with the folder
        // as the program found it.
        const TFolder Before = Contents(Temp.Work());

        const TRun Run = RunBatch(Temp);
        // 1 means that the folder's content was refused; a wrong command line exits with 2. The
        // message goes to the error stream alone.
        EXPECT_EQ(Run.Exit, 1);
        EXPECT_EQ(Run.Out, "");
        size_t At = 0;
        // Each search starts where the last piece was found, so pieces that are all present but in
        // the wrong order fail. A missing piece ends the whole test, and the later cases do not
        // run.
        for (const std::string& Piece : Case.Message) {
            At = Run.Err.find(Piece, At);
            ASSERT_NE(At, std::string::npos) << "\"" << Piece << "\" in " << Run.Err;
        }
        // No path in the message may be written with a Windows drive letter; users know the folder
        // by its Linux path.
        EXPECT_EQ(Run.Err.find("Z:\\"), std::string::npos) << Run.Err;
        ExpectFrenchBeforeTheDetail(Run.Err);
        // Equal contents mean that nothing was changed, removed or added: a refused run must leave
        // neither a partial VORN+.sav nor any working file.
        EXPECT_EQ(Contents(Temp.Work()), Before);
    }
}

// On a terminal the run's progress is shown on the error stream, one line
// rewritten in place up to the writing and checking of VORN+.sav, then
// cleared; elsewhere (the other tests) nothing but the result is printed.
TEST(BatchRun, ShowsItsProgressOnATerminal) {
    // The shell's own lookup is used, so a machine without the tool skips the test instead of
    // failing it.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (bsdutils) is not installed";
    TRunFolder Temp;
    MakeBackups(Temp, {{"a.sav", Join(Layout({A}), "\r\n")}, {"b.sav", Join(Layout({B}), "\r\n")}});
    // script gives the program a terminal and copies what it shows.
    const TRun Run =
        RunCommand(Temp, "script -qec \"" + Program + " --batch " + Quote(Temp.Work()) + "\" /dev/null");
    // The terminal carries both streams of the program, so its error text, if any, is in Run.Out.
    ASSERT_EQ(Run.Exit, 0) << Run.Out;
    size_t At = 0;
    for (const std::string Piece :
         {"\rLecture des sauvegardes : 0\u00a0%", "\rLecture des sauvegardes : 100\u00a0%",
          "\rFusion des classes : 100\u00a0%",
          "\rÉcriture de 'VORN+.sav' : ", "\rVérification de 'VORN+.sav' : 100\u00a0%",
          "\rEnregistrement de 'VORN+.sav' sur le disque : 100\u00a0%", "\r", "Effectif total : 3\r\n"}) {
        At = Run.Out.find(Piece, At);
        ASSERT_NE(At, std::string::npos) << Piece << " in " << Run.Out;
    }
}

TEST(CommandLine, DemoMergesTheSampleBackupsInANewFolder) {
    TRunFolder Temp;
    const TRun Run = RunProgram(Temp, "--demo");
    ASSERT_EQ(Run.Exit, 0) << Run.Err;
    const std::string Marker = "Résultat : ";
    const size_t At = Run.Out.find(Marker);
    ASSERT_NE(At, std::string::npos) << Run.Out;
    // Takes what stands between the marker and the end of its line as the path. Positions and
    // lengths are all in bytes, so the two-byte é in the marker does no harm.
    const fs::path Output = Run.Out.substr(At + Marker.size(), Run.Out.find('\n', At) - At - Marker.size());
    EXPECT_EQ(Output.filename(), "VORN+.sav");
    // unzip -t unpacks each member in memory and compares its checksum, so an exit code of 0 shows
    // that another program can read the result in full.
    EXPECT_EQ(std::system(("unzip -tq " + Quote(Output) + " >/dev/null").c_str()), 0);
    EXPECT_NE(Run.Out.find("Effectif total : "), std::string::npos);
    // The program created this folder itself, so the test has to remove it. The checks since the
    // path was read are EXPECTs, which let a failing test get this far and clean up too.
    fs::remove_all(Output.parent_path());
}

} // namespace
