// The texts themselves: one phrase per kind of failure for what happened,
// one piece of advice per kind for what to do, and the sentences around them.
#include "app/run/RunMessages.h"

#include <filesystem>

namespace {

// Builds the French sentences a person reads when a run is refused, fails or settles an earlier
// one, by joining a few shared fragments. CauseText gives the phrase for what happened and
// FolderAdvice the phrase for what to do about a folder; the other functions set them behind a
// head naming the file or folder. Fragments leave their ends open, so the punctuation comes with
// the piece that follows. StateText turns the outcome of settling the journal into words, and
// GivenFolderProblem checks a path on the disk to choose between two of the other texts.
const std::string Again = ", puis relancez le traitement.";
// Starts with a space because it follows a finished sentence, usually the full stop that Again
// brings. It is a claim about the folder, so add it only to refusals made before anything was
// written.
const std::string Untouched = " Le dossier n'a pas été modifié.";

// Given names are UTF-8 on every host; Windows would read a plain string in
// its ANSI code page.
std::filesystem::path Utf8Path(const std::string& Name) {
    // The bytes are copied unchanged into char8_t, the character type that makes
    // std::filesystem::path read its input as UTF-8.
    return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

// Callers pass names and paths bare; the guillemets are added here, so a name quoted beforehand
// would show two pairs.
std::string Quoted(const std::string& Name) {
    return "« " + Name + " »";
}

// Opens a sentence and sets its gender: whatever follows must agree with the feminine "La
// sauvegarde" ("est endommagée", "a disparu"). Inside a sentence, use Quoted on the name instead.
std::string Backup(const std::string& Name) {
    return "La sauvegarde " + Quoted(Name);
}

// What to do about a failure met while working in the folder.
std::string FolderAdvice(TFailureKind Kind) {
    // Each piece of advice is an imperative without a full stop, because callers append Again:
    // DiskFull ends up as "Libérez de la place sur ce disque, puis relancez le traitement."
    switch (Kind) {
    case TFailureKind::DiskFull:
        return "Libérez de la place sur ce disque";
    case TFailureKind::DiskError:
        return "Vérifiez le disque (ou la clé USB) : il est peut-être abîmé ou mal branché. Vous pouvez "
               "aussi "
               "copier les sauvegardes sur un autre disque";
    case TFailureKind::NoRight:
        return "Copiez les sauvegardes dans un dossier où vous pouvez écrire (vos documents, par exemple), "
               "ou "
               "donnez-vous le droit d'écrire dans celui-ci";
    case TFailureKind::InUse:
        return "Fermez le programme qui utilise ces fichiers (VORN, par exemple)";
    case TFailureKind::Missing:
        return "Vérifiez que le dossier est toujours là (une clé USB retirée ?)";
    case TFailureKind::NameTooLong:
        return "Placez les sauvegardes dans un dossier au nom plus court";
    case TFailureKind::NoResources:
        return "Fermez d'autres programmes";
    // Takes Other and the kinds that concern an archive's content, such as Checksum or Truncated,
    // for which there is no folder-specific advice.
    default:
        return "Vérifiez qu'il reste de la place sur le disque et que vous pouvez écrire dans ce dossier";
    }
}

} // namespace

// An empty detail adds no separator, and two equal ones are shown once: "a" and "b" give "a ; b",
// "a" and "a" give "a", and two empty ones give an empty string. Only whole strings are compared,
// so a detail contained in a longer one is still repeated.
std::string JoinDetails(const std::string& First, const std::string& Second) {
    if (First.empty() || First == Second) return Second;
    if (Second.empty()) return First;
    return First + " ; " + Second;
}

// The phrases begin in lower case and have no full stop, so that they fit after a colon or inside
// parentheses. StateText compares them as text to avoid giving the same cause twice, so code that
// reports a cause must take it from here and not reword it.
std::string CauseText(TFailureKind Kind) {
    switch (Kind) {
    case TFailureKind::DiskFull:
        return "le disque est plein";
    case TFailureKind::DiskError:
        return "le disque a signalé une erreur de lecture ou d'écriture";
    case TFailureKind::NoRight:
        return "l'accès a été refusé (droits insuffisants)";
    case TFailureKind::InUse:
        return "un fichier est utilisé par un autre programme";
    case TFailureKind::Missing:
        return "un fichier ou un dossier a disparu pendant le traitement";
    case TFailureKind::NameTooLong:
        return "un nom de fichier est trop long";
    case TFailureKind::NoResources:
        return "l'ordinateur manque de mémoire ou de fichiers ouverts";
    // From here to Unsupported the phrases speak of a backup ("son contenu", "elle est
    // compressée") and read properly only after a sentence that has named one.
    case TFailureKind::Checksum:
        return "son contenu ne correspond plus à sa somme de contrôle";
    case TFailureKind::Damaged:
        return "ses données compressées sont abîmées";
    case TFailureKind::Truncated:
        return "le fichier est plus court qu'il ne devrait l'être (copie interrompue)";
    case TFailureKind::NotAnArchive:
        return "ce n'est pas une archive zip";
    case TFailureKind::Unsupported:
        return "elle est compressée d'une façon que Cumulor ne sait pas lire";
    // Leaves the switch for the general phrase below, which also serves a value that has no case
    // here. With no default label, a compiler that checks switches over enums can point out a kind
    // added later without a phrase.
    case TFailureKind::Other:
        break;
    }
    return "une erreur inattendue s'est produite";
}

// Again closes the sentence before Untouched begins the next; swapping them would break the
// punctuation.
std::string FolderBusyText(const std::string& Folder) {
    return "Un autre traitement est en cours dans le dossier " + Quoted(ShownPath(Folder)) +
           ". Attendez qu'il soit terminé" + Again + Untouched;
}

// Unlike FolderBusyText, this makes no statement about the state of the folder.
std::string FolderUnusableText(const std::string& Folder, const TFailure& Failure) {
    return "Le dossier " + Quoted(ShownPath(Folder)) +
           " ne peut pas être utilisé : " + CauseText(Failure.Kind) +
           ". Vérifiez que ce dossier existe et que vous pouvez y accéder" + Again;
}

std::string FolderWriteText(const std::string& Folder, const TFailure& Failure) {
    // A full disk gets its own head, since the general one would name the cause in a roundabout
    // way. Both heads are complete sentences with their full stop, which is why a space and a
    // capitalised piece of advice can follow.
    const std::string Head = Failure.Kind == TFailureKind::DiskFull
                                 ? "Le disque du dossier " + Quoted(ShownPath(Folder)) + " est plein."
                                 : "Impossible d'écrire dans le dossier " + Quoted(ShownPath(Folder)) +
                                       " : " + CauseText(Failure.Kind) + ".";
    return Head + " " + FolderAdvice(Failure.Kind) + Again;
}

// Nothing is checked here: the text states that the undo succeeded, so it fits only after the
// journal was resolved without a commit record and without a failure.
std::string RecoveredText(const std::string& Folder) {
    return "Un traitement précédent a été interrompu avant la fin. Le dossier " + Quoted(ShownPath(Folder)) +
           " a été remis dans son état d'avant ce traitement : les sauvegardes sont intactes. Vous pouvez "
           "relancer le traitement.";
}

// The counterpart of RecoveredText for a journal that was committed and then finished. The
// result's name is written into the sentence rather than taken from TSettled, so it must be
// changed here too if the output file is ever renamed.
std::string FinishedEarlierText(const std::string& Folder) {
    return "Un traitement précédent a été interrompu juste après avoir écrit son résultat. Cumulor l'a "
           "terminé : le dossier " +
           Quoted(ShownPath(Folder)) +
           " contient maintenant 'VORN+.sav', et les sauvegardes sont intactes. Vous pouvez restaurer ce "
           "fichier dans VORN. Si vous avez changé les sauvegardes depuis, supprimez 'VORN+.sav', puis "
           "relancez le traitement.";
}

// Gives neither cause nor advice, but ends as a full sentence so that others can follow it.
std::string EarlierRunStuckText(const std::string& Folder) {
    return "Un traitement précédent a été interrompu avant la fin, et Cumulor n'a pas pu remettre le "
           "dossier " +
           Quoted(ShownPath(Folder)) + " en ordre.";
}

std::string CheckFolderText() {
    return "Vérifiez que vous pouvez écrire dans ce dossier et qu'il reste de la place sur le disque, puis "
           "relancez le traitement.";
}

// Holds the cause but no advice. When StateText follows, passing it the same CauseText as
// HeadCause keeps the cause from appearing twice.
std::string FinishFailedText(const std::string& Folder, const TFailure& Failure) {
    return "La fin du traitement a échoué dans le dossier " + Quoted(ShownPath(Folder)) + " : " +
           CauseText(Failure.Kind) + ".";
}

std::string StateText(const TSettled& Settled, const std::string& HeadCause) {
    // Comes with its own leading space and parentheses, so the sentences below can insert it
    // directly after a word and still read well when it is empty.
    const std::string Cause =
        Settled.Cause.empty() || Settled.Cause == HeadCause ? "" : " (" + Settled.Cause + ")";
    // Joins the leftovers as French lists them. With three names, I = 0 adds no separator, I = 1
    // adds ", " and I = 2, the last, adds " et ", giving "« a », « b » et « c »"; with two names
    // only " et " is used.
    std::string Left;
    for (size_t I = 0; I < Settled.Leftovers.size(); ++I)
        Left += (I == 0                              ? ""
                 : I + 1 == Settled.Leftovers.size() ? " et "
                                                     : ", ") +
                Quoted(Settled.Leftovers[I]);
    // The name is filled in only for a committed journal, so only the states that follow a commit
    // may use this; in the others it could be a pair of quotes around nothing.
    const std::string Result = "'" + Settled.Result + "'";
    switch (Settled.State) {
    case TFolderState::Unchanged:
        return "Le dossier n'a pas été modifié.";
    case TFolderState::Finished:
        return "Le fichier " + Result + " a été créé et le dossier est en ordre.";
    // The run was not committed, so the promise is to remove the files and not to complete
    // anything, in line with what Resolve does with such a journal.
    case TFolderState::PutBackLater:
        return "Le dossier n'a pas pu être remis en ordre" + Cause + " : il contient encore " + Left +
               ". Les sauvegardes n'ont pas été modifiées ; au prochain lancement, Cumulor retirera ces "
               "fichiers et le dossier sera comme avant ce traitement.";
    case TFolderState::FinishedLater:
        // The commit was recorded, but the result is still under the scratch folder: the leftovers
        // are where it waits, and the user must not be told that the file exists under its final
        // name.
        if (!Settled.ResultInPlace)
            return "Le résultat a été écrit, mais il n'a pas pu être mis en place sous le nom " + Result +
                   Cause + " : il attend dans " + Left +
                   ". Au prochain lancement, Cumulor le mettra en place sous ce nom "
                   "et retirera ces fichiers. Les sauvegardes n'ont pas été modifiées.";
        // Here the result already has its final name and only cleaning up remains, so the text
        // says that the next run will keep it.
        return "Le fichier " + Result + " a été créé, mais le dossier n'a pas pu être rangé" + Cause +
               " : il contient encore " + Left +
               ". Au prochain lancement, Cumulor retirera ces fichiers en "
               "gardant " +
               Result + ". Les sauvegardes n'ont pas été modifiées.";
    // The file was seen in place, but without a successful sync it may not survive a power cut.
    // That is why the advice is conditional and no later repair is promised: no journal is left to
    // act on.
    case TFolderState::Unconfirmed:
        return "Le fichier " + Result + " a été créé, mais le disque n'a pas confirmé son enregistrement" +
               Cause + ". Les sauvegardes n'ont pas été modifiées. Vérifiez le disque ; si " + Result +
               " disparaît ou si VORN le refuse, supprimez-le, puis relancez le traitement.";
    case TFolderState::Unknown:
        break;
    }
    // Reached only from Unknown; the flag is ignored in every other state. As the program leaves a
    // journal it cannot read alone, the user is asked to delete both entries by hand, but only if
    // no run is under way.
    if (Settled.Unreadable)
        return "Le journal " + Quoted(JournalFileName) +
               " n'a pas été écrit par cette version de Cumulor, qui ne sait pas ce qu'il reste à faire : le "
               "dossier a été laissé tel quel. Si aucun traitement n'est en cours, supprimez " +
               Quoted(JournalFileName) + " et " + Quoted(ScratchFolderName) +
               ", puis relancez le traitement.";
    // The folder could not be examined, so the text does not say whether a journal remains; it
    // only says what will happen if one does.
    return "L'état du dossier n'a pas pu être vérifié" + Cause +
           ". Les sauvegardes n'ont pas été modifiées ; si le dossier contient encore " +
           Quoted(JournalFileName) + ", Cumulor le remettra en ordre au prochain lancement.";
}

std::string NoBackupText(const std::string& Folder) {
    return "Le dossier " + Quoted(ShownPath(Folder)) +
           " ne contient aucune sauvegarde VORN (fichier .sav). Copiez-y les sauvegardes des classes" + Again;
}

std::string EarlierResultText(const std::string& Name) {
    return "Le dossier contient déjà '" + Name +
           "', le résultat d'un traitement précédent. Déplacez ou supprimez ce fichier, puis relancez le "
           "traitement.";
}

// Names is a single string already joined by the caller and is inserted as it stands, without
// quotes.
std::string LeftoversText(const std::string& Names) {
    return "Le dossier contient des fichiers laissés par un traitement interrompu : " + Names +
           ". Déplacez ou supprimez ces fichiers, puis relancez le traitement.";
}

std::string SameNameText(const std::string& First, const std::string& Second) {
    return "Les sauvegardes " + Quoted(First) + " et " + Quoted(Second) +
           " portent le même nom. Renommez ou retirez l'une des deux" + Again + Untouched;
}

std::string BackupFailedText(const std::string& Name, const TFailure& Failure) {
    const std::string Cause = CauseText(Failure.Kind);
    // Begins with the full stop that ends the cause phrase, so it must directly follow Cause. Only
    // Checksum and Damaged use it, where the copy at hand cannot be repaired by waiting or by
    // changing rights.
    const std::string Replace = ". Remplacez-la par une copie intacte (refaites la sauvegarde dans VORN, ou "
                                "copiez-la à nouveau depuis sa source) ou retirez-la du dossier" +
                                Again;
    switch (Failure.Kind) {
    case TFailureKind::Checksum:
    case TFailureKind::Damaged:
        return Backup(Name) + " est endommagée : " + Cause + Replace;
    // Separate from the damaged kinds because a short file suggests an interrupted copy: the
    // advice is to copy again and wait for the end, not to make a new backup.
    case TFailureKind::Truncated:
        return Backup(Name) + " est incomplète : " + Cause +
               ". Copiez-la à nouveau depuis sa source (clé USB, messagerie…) en attendant la fin de la "
               "copie" +
               Again;
    // Says "Le fichier" instead of calling Backup, which would name the file a backup in the very
    // sentence that denies it.
    case TFailureKind::NotAnArchive:
        return "Le fichier " + Quoted(Name) + " n'est pas une sauvegarde VORN : " + Cause +
               ". Retirez-le du dossier" + Again;
    case TFailureKind::Unsupported:
        return Backup(Name) + " ne peut pas être lue : " + Cause + ". Refaites cette sauvegarde dans VORN" +
               Again;
    // Words the refusal itself and leaves Cause out, as the general phrase about rights would only
    // repeat it; InUse, DiskError and Missing do likewise.
    case TFailureKind::NoRight:
        return "Vous n'avez pas le droit de lire la sauvegarde " + Quoted(Name) +
               ". Copiez-la à nouveau dans le dossier (ou donnez-vous le droit de la lire)" + Again;
    case TFailureKind::InUse:
        return Backup(Name) +
               " est utilisée par un autre programme. Fermez ce programme (VORN, par exemple)" + Again;
    case TFailureKind::DiskError:
        return Backup(Name) +
               " n'a pas pu être lue : le disque a signalé une erreur de lecture. Copiez-la à nouveau depuis "
               "sa "
               "source, ou refaites-la dans VORN" +
               Again;
    case TFailureKind::Missing:
        return Backup(Name) + " a disparu du dossier pendant le traitement. Remettez-la en place" + Again;
    // Serves the kinds without wording of their own, such as NameTooLong, NoResources or Other;
    // Cause is then the only specific part.
    default:
        return Backup(Name) + " n'a pas pu être lue : " + Cause +
               ". Vérifiez que vous avez le droit de lire ce fichier" + Again;
    }
}

std::string EmptyBackupText(const std::string& Name) {
    return Backup(Name) +
           " est vide (0 octet). Remplacez-la par une copie complète ou retirez-la du dossier" + Again;
}

std::string NoScriptText(const std::string& Name) {
    return Backup(Name) +
           " ne contient pas de base VORN (vorn_bd.save) : ce n'est pas une sauvegarde VORN. Retirez ce "
           "fichier du dossier" +
           Again;
}

std::string SeveralScriptsText(const std::string& Name) {
    return Backup(Name) +
           " contient plusieurs bases VORN (vorn_bd.save) : elle n'a pas été faite par VORN. Remplacez-la "
           "par "
           "une sauvegarde faite par VORN" +
           Again;
}

std::string PasswordText(const std::string& Name) {
    return Backup(Name) +
           " est protégée par un mot de passe, que Cumulor ne sait pas ouvrir. Refaites cette sauvegarde "
           "dans "
           "VORN sans mot de passe" +
           Again;
}

std::string BadBaseText(const std::string& Name) {
    return Backup(Name) +
           ", qui sert de base à la fusion, ne contient pas toutes les tables attendues d'une sauvegarde "
           "VORN. "
           "Remplacez-la par une sauvegarde complète faite par VORN" +
           Again;
}

// A full disk is a matter of the folder rather than of the output file, so FolderWriteText words
// it; for other kinds the sentence names the file that failed.
std::string OutputFailedText(const std::string& Folder, const TFailure& Failure) {
    if (Failure.Kind == TFailureKind::DiskFull) return FolderWriteText(Folder, Failure);
    return "Le fichier 'VORN+.sav' n'a pas pu être écrit dans le dossier " + Quoted(ShownPath(Folder)) +
           " : " + CauseText(Failure.Kind) + ". " + FolderAdvice(Failure.Kind) + Again;
}

// MissingLine is only the start of a line, hence the "…" placed after it inside the quotes.
std::string NotVornScriptText(const std::string& Name, const std::string& MissingLine) {
    return Backup(Name) +
           " ne contient pas une base VORN utilisable : il manque à sa base (vorn_bd.save) la "
           "ligne « " +
           MissingLine +
           "… ». Remplacez-la par une sauvegarde faite par VORN ou retirez-la "
           "du dossier" +
           Again;
}

std::string IdenticalScriptsText(const std::string& First, const std::string& Second) {
    return "Les sauvegardes " + Quoted(First) + " et " + Quoted(Second) +
           " contiennent exactement la même base : c'est la même classe, copiée deux fois. Retirez l'une "
           "des deux du dossier" +
           Again;
}

std::string MissingFolderText(const std::string& Given) {
    return "Dossier introuvable : " + Quoted(Given) +
           ". Vérifiez le nom du dossier qui contient les sauvegardes (une clé USB retirée ?), puis relancez "
           "Cumulor.";
}

std::string FileNotFolderText(const std::string& Given, const std::string& Usage) {
    // The path is made absolute first because a bare name has no parent: with "a.sav" given in the
    // folder D:\Classes, parent_path would be empty, whereas now it is D:\Classes. Normalising
    // then resolves "." and ".." in the text, so that the suggested folder is readable.
    const std::filesystem::path Parent =
        std::filesystem::absolute(Utf8Path(Given)).lexically_normal().parent_path();
    // u8string gives UTF-8 whatever the host's own encoding, matching the rest of the message. Its
    // char8_t elements do not convert to std::string, so the bytes are copied over one by one
    // below.
    const std::u8string ParentText = Parent.u8string();
    return Quoted(Given) +
           " est un fichier, pas un dossier. Donnez le dossier qui contient les sauvegardes, par exemple : " +
           Usage + " '" + std::string(ParentText.begin(), ParentText.end()) + "'";
}

std::string GivenFolderProblem(const std::string& Given, const std::string& Usage) {
    // Passing an error code selects the overloads that do not raise, so a failed check simply
    // counts as a negative answer; the code itself is not read.
    std::error_code Failed;
    // Tested before exists, which is also true for a folder; what passes the second test is
    // therefore there without being a folder. Links are followed, so a link to a folder is
    // accepted.
    if (std::filesystem::is_directory(Utf8Path(Given), Failed)) return "";
    if (std::filesystem::exists(Utf8Path(Given), Failed)) return FileNotFolderText(Given, Usage);
    return MissingFolderText(Given);
}
