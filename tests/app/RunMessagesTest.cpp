// Engine texts kept for the technical detail: the internal "Z:\..." paths
// their exceptions name become host paths. What kind of failure an
// exception is, and the French each kind is told in. The folder's state after
// a failure: each state says what is there and what the next start does,
// naming what is left.
#include "app/run/RunMessages.h"
#include "archive/Errors.h"
#include "archive/NewArchiveFile.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The paths come from the exceptions' fields, where the engine raised them:
// the text around them is kept as it is, never searched.
TEST(RunMessages, EngineTextsShowTheirPathsAsHostPaths) {
    // Runs one raiser and returns the text made from what it threw. Catching by reference keeps
    // the exception's own class and fields, which EngineText needs to find the paths. A raiser
    // that throws nothing yields "nothing raised", which matches no expected text, so the case
    // fails instead of passing unnoticed.
    const auto Raised = [](const std::function<void()>& Raise) {
        try {
            Raise();
        } catch (const std::exception& E) {
            return EngineText(E);
        }
        return std::string("nothing raised");
    };
    // Two paths travel in one exception here, and both have to be converted in the same text.
    const auto Renamed = [] { RaiseRenameFailure("Z:\\tmp\\VMS1.tmp", "Z:\\w\\Cumulor.tmp\\VORN+.zip"); };
    const struct {
        const char* Name;
        std::function<void()> Raise;
        std::string Shown;
    } Cases[] = {
        {"a file that cannot be created",
         [] {
             // The path holds a space and is followed by a full stop, so the text alone does not
             // tell where it ends. The third argument does: exactly Z:\tmp\a b\c.zip is replaced
             // by /tmp/a b/c.zip, and the full stop and the rest stay.
             throw EFCreateError(
                 "Impossible de créer le fichier Z:\\tmp\\a b\\c.zip. Accès au fichier refusé", 5,
                 "Z:\\tmp\\a b\\c.zip");
         },
         "Impossible de créer le fichier /tmp/a b/c.zip. Accès au fichier refusé"},
        {"a system call on a file", [] { RaiseOSError(112, "Z:\\a.sav"); },
         "Espace insuffisant sur le disque : /a.sav"},
        {"a move, naming both ends", Renamed, "Cannot rename /tmp/VMS1.tmp to /w/Cumulor.tmp/VORN+.zip"},
        {"a swap file", [] { throw EAbVMSWriteFail(3, "Z:\\t\\VMS1.tmp"); },
         "VMS: Failed to write 3 bytes to swap file /t/VMS1.tmp"},
        {"a file left behind, named after the message",
         [] {
             EInOutError Failure("Erreur d'écriture sur le disque : Z:\\w\\a.zip", 29, "Z:\\w\\a.zip");
             // The leftover is noted before the throw, so the thrown copy carries it. The expected
             // text has the message first, then the sentence on the leftover, each with its own
             // path converted.
             NoteLeftover(Failure, "Z:\\w\\VMS2.tmp");
             throw Failure;
         },
         "Erreur d'écriture sur le disque : /w/a.zip Temporary file left behind: /w/VMS2.tmp"},
        {"a message replaced by another text",
         [] {
             EInOutError Failure("Fichier introuvable : Z:\\a.sav", 2, "Z:\\a.sav");
             // The new text no longer names the file, although the exception was built with its
             // path. The path must not be added back to a message that does not contain it.
             Failure.SetMessage("Fichier introuvable");
             throw Failure;
         },
         "Fichier introuvable"},
        {"a stream failure behind the engine's wrapper",
         [] {
             // The path belongs to the inner exception, while the one that reaches EngineText is
             // the wrapper built from it. The expected text is the wrapper's words followed by the
             // inner message, with Z:\w\b.sav still converted.
             try {
                 RaiseOSError(5, "Z:\\w\\b.sav");
             } catch (const std::exception& E) {
                 throw EAbBadStream(E);
             }
         },
         "Invalid Stream Accès au fichier refusé : /w/b.sav"},
        {"no path", [] { throw EListError("Indice de liste hors limites (28)"); },
         "Indice de liste hors limites (28)"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Raised(Case.Raise), Case.Shown) << Case.Name;
    EXPECT_EQ(ShownPath("Z:\\home\\ann\\"), "/home/ann");
}

// The kind comes from the class, the code and the wrapped cause, never from
// the text; the engine's text and code go to the detail.
TEST(RunMessages, FailuresAreKnownByClassAndCode) {
    using enum TFailureKind;
    // The description is taken inside the handler, while the caught cause still exists, and kept
    // here for the table. The inner text is a bare "x", so DiskFull can come only from the inner
    // code 112, seen through the stream error around it.
    TFailure Wrapped;
    try {
        throw EInOutError("x", 112);
    } catch (const std::exception& E) {
        Wrapped = DescribeFailure(EAbBadStream(E));
    }
    // Several rows share the text "x" and differ by code: 29, 30 and 1117 give DiskError, 32 gives
    // InUse and 2 gives Missing. Rows without a code in their constructor are told apart by class,
    // as with a short write, which is Other, and a short read, which is Truncated.
    const struct {
        const char* Name;
        TFailure Failure;
        TFailureKind Kind;
    } Cases[] = {
        {"full disk", DescribeFailure(EInOutError("Espace insuffisant", 112)), DiskFull},
        {"device error", DescribeFailure(EInOutError("x", 1117)), DiskError},
        {"read fault", DescribeFailure(EInOutError("x", 30)), DiskError},
        {"write fault", DescribeFailure(EInOutError("x", 29)), DiskError},
        {"general failure", DescribeFailure(EInOutError("Erreur d'entrée/sortie 31", 31)), DiskError},
        {"access denied", DescribeFailure(EInOutError("Accès au fichier refusé", 5)), NoRight},
        {"sharing violation", DescribeFailure(EInOutError("x", 32)), InUse},
        {"not found", DescribeFailure(EInOutError("x", 2)), Missing},
        {"create on a full disk", DescribeFailure(EFCreateError("x", 112, "Z:\\a\\b.zip")), DiskFull},
        {"short write", DescribeFailure(EWriteError("Erreur d'écriture du flux")), Other},
        {"short read", DescribeFailure(EReadError("Erreur de lecture du flux")), Truncated},
        {"bad CRC", DescribeFailure(EAbZipBadCRC()), Checksum},
        {"unknown type", DescribeFailure(EAbUnhandledType()), NotAnArchive},
        {"inflate", DescribeFailure(EAbInflateError("bad code")), Damaged},
        {"longer than declared", DescribeFailure(EAbException("Item data is longer than its declared size")),
         Damaged},
        {"newer version", DescribeFailure(EAbZipVersion()), Unsupported},
        {"swap file", DescribeFailure(EAbVMSWriteFail(3, "Z:\\t\\VMS1.tmp")), Other},
        {"disk full behind a stream error", Wrapped, DiskFull},
        {"text that looks like a full disk", DescribeFailure(Exception("Espace insuffisant sur le disque")),
         Other},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Case.Failure.Kind, Case.Kind);
    }
    // This exception is built without arguments, yet its detail ends with a code: the class brings
    // 23 itself.
    EXPECT_EQ(DescribeFailure(EAbZipBadCRC()).Detail, "Failed CRC Check (code 23)");
    // The two fields treat the path differently. FileName keeps the engine's form, Z:\a\b.zip,
    // while Detail is meant for reading and shows /a/b.zip, with the code added at its end.
    const TFailure Created =
        DescribeFailure(EFCreateError("Impossible de créer Z:\\a\\b.zip. Espace", 112, "Z:\\a\\b.zip"));
    EXPECT_EQ(Created.FileName, "Z:\\a\\b.zip");
    EXPECT_EQ(Created.Detail, "Impossible de créer /a/b.zip. Espace (code 112)");
}

// Each kind is told in its own words with what to do, the engine's text
// nowhere in the sentence.
TEST(RunMessages, EachFailureSaysWhatHappenedAndWhatToDo) {
    using enum TFailureKind;
    // Given in the engine's form with a closing separator; the sentences must show it as
    // /home/ann.
    const std::string Folder = "Z:\\home\\ann\\";
    const struct {
        std::string Text;
        std::vector<std::string> Pieces;
    } Cases[] = {
        {BackupFailedText("b.sav", {Checksum, "", "Failed CRC Check"}),
         {"La sauvegarde « b.sav » est endommagée : son contenu ne correspond plus à sa somme de contrôle.",
          "Remplacez-la par une copie intacte"}},
        {BackupFailedText("b.sav", {Damaged, "", "Inflate error"}),
         {"« b.sav » est endommagée : ses données compressées sont abîmées."}},
        {BackupFailedText("b.sav", {Truncated, "", "Unhandled Archive Type"}),
         {"« b.sav » est incomplète : le fichier est plus court", "Copiez-la à nouveau depuis sa source"}},
        {BackupFailedText("c.sav", {NotAnArchive, "", ""}),
         {"Le fichier « c.sav » n'est pas une sauvegarde VORN", "Retirez-le du dossier"}},
        {BackupFailedText("b.sav", {NoRight, "", ""}),
         {"Vous n'avez pas le droit de lire la sauvegarde « b.sav »"}},
        {BackupFailedText("b.sav", {InUse, "", ""}),
         {"« b.sav » est utilisée par un autre programme. Fermez"}},
        {BackupFailedText("b.sav", {DiskError, "", ""}),
         {"« b.sav » n'a pas pu être lue : le disque a signalé"}},
        {FolderWriteText(Folder, {DiskFull, "", ""}),
         {"Le disque du dossier « /home/ann » est plein.", "Libérez de la place"}},
        {FolderWriteText(Folder, {NoRight, "", ""}),
         {"Impossible d'écrire dans le dossier « /home/ann » : l'accès a été refusé",
          "où vous pouvez écrire"}},
        {FolderWriteText(Folder, {DiskError, "", ""}),
         {"erreur de lecture ou d'écriture", "Vérifiez le disque"}},
        {FolderWriteText(Folder, {InUse, "", ""}), {"utilisé par un autre programme", "Fermez le programme"}},
        {OutputFailedText(Folder, {DiskError, "", ""}),
         {"Le fichier 'VORN+.sav' n'a pas pu être écrit dans le dossier « /home/ann » : le disque"}},
        {OutputFailedText(Folder, {DiskFull, "", ""}), {"est plein."}},
    };
    for (const auto& Case : Cases) {
        // Each search starts where the previous piece was found, so the pieces must appear in the
        // order listed, with any text between them.
        size_t At = 0;
        for (const std::string& Piece : Case.Pieces) {
            At = Case.Text.find(Piece, At);
            // Stops the test at the first missing piece: At would be npos, and a search starting
            // there could find nothing more.
            ASSERT_NE(At, std::string::npos) << Piece << " in " << Case.Text;
        }
        EXPECT_TRUE(Case.Text.ends_with("puis relancez le traitement.")) << Case.Text;
        // Some rows pass an engine text as the detail, such as "Inflate error", so a sentence that
        // let it through would be caught here. "Z:" catches a folder shown without conversion.
        for (const char* Engine : {"CRC", "Inflate", "Unhandled", "code", "Z:"})
            EXPECT_EQ(Case.Text.find(Engine), std::string::npos) << Case.Text;
    }
}

TEST(RunMessages, EachFolderStateSaysWhatIsLeftAndWhatComesNext) {
    using enum TFolderState;
    // The order matters: the sentence lists the names as given, with a comma between the first two
    // and "et" before the last.
    const std::vector<std::string> Left = {"Cumulor.journal.new", "Cumulor.journal", "Cumulor.tmp"};
    // In the FinishedLater rows the fourth value picks the wording: true says 'VORN+.sav' was
    // created, false that it still waits in the journal. The last row alone sets a sixth value,
    // which turns the Unknown text into the one about a journal this version did not write.
    const struct {
        TSettled Settled;
        std::vector<std::string> Pieces;
    } Cases[] = {
        {{Unchanged, {}, "", false, ""}, {"Le dossier n'a pas été modifié."}},
        {{PutBackLater, Left, "", false, "cause"},
         {" (cause) : il contient encore « Cumulor.journal.new », « Cumulor.journal » et « Cumulor.tmp ».",
          "Cumulor retirera ces fichiers et le dossier sera comme avant ce traitement."}},
        {{FinishedLater, {"Cumulor.journal"}, "VORN+.sav", true, "cause"},
         {"Le fichier 'VORN+.sav' a été créé", "il contient encore « Cumulor.journal ».",
          "en gardant 'VORN+.sav'"}},
        {{FinishedLater, {"Cumulor.journal", "Cumulor.tmp"}, "VORN+.sav", false, "cause"},
         {"n'a pas pu être mis en place sous le nom 'VORN+.sav'", "il attend dans « Cumulor.journal » et",
          "Cumulor le mettra en place"}},
        {{Unconfirmed, {}, "VORN+.sav", true, "cause"},
         {"'VORN+.sav' a été créé, mais le disque n'a pas confirmé son enregistrement (cause)."}},
        {{Unknown, {}, "", false, "cause"},
         {"L'état du dossier n'a pas pu être vérifié (cause).", "Cumulor.journal"}},
        {{Unknown, {"Cumulor.journal"}, "", false, "illisible", true},
         {"« Cumulor.journal » n'a pas été écrit par cette version", "laissé tel quel",
          "supprimez « Cumulor.journal » et « Cumulor.tmp »"}},
    };
    for (const auto& Case : Cases) {
        // The empty second argument means that no cause has been told yet, so the cause has to
        // appear in the text.
        const std::string Text = StateText(Case.Settled, "");
        size_t At = 0;
        for (const std::string& Piece : Case.Pieces) {
            At = Text.find(Piece, At);
            ASSERT_NE(At, std::string::npos) << Piece << " in " << Text;
        }
        // Checks both directions at once: the sentence must be present for Unchanged and absent
        // for the other states. Claiming an untouched folder while files are left in it would fail
        // here.
        EXPECT_EQ(Text.find("n'a pas été modifié") == std::string::npos, Case.Settled.State != Unchanged)
            << Text;
        // A cause the message already gave is not repeated.
        EXPECT_EQ(StateText(Case.Settled, "cause").find("(cause)"), std::string::npos);
    }
}

} // namespace
