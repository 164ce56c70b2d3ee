// The texts themselves. Engine texts may quote internal paths ("Impossible
// de créer le fichier Z:\...\a.zip. ..."); a quoted path runs to the end of
// the text, a line end, ". " or " to ", the separators those texts use.
#include "app/RunMessages.h"

#include "platform/HostPaths.h"

#include <algorithm>

namespace {

const std::string Again = ", puis relancez le traitement.";
const std::string Untouched = " Le dossier n'a pas été modifié.";

std::string Quoted(const std::string& Name) {
    return "« " + Name + " »";
}

std::string Backup(const std::string& Name) {
    return "La sauvegarde " + Quoted(Name);
}

} // namespace

std::string ShownPath(const std::string& InternalPath) {
    const auto Host = HostPath(InternalPath);
    if (!Host || Host->empty()) return InternalPath;
    std::string Shown = *Host;
    if (Shown.size() > 1 && Shown.back() == '/') Shown.pop_back();
    return Shown;
}

std::string EngineText(const std::exception& E) {
    std::string Text = E.what();
    for (size_t At = 0; At + 3 <= Text.size();) {
        const bool Drive =
            (Text[At] == 'Z' || Text[At] == 'z') && Text[At + 1] == ':' && Text[At + 2] == '\\';
        if (!Drive) {
            ++At;
            continue;
        }
        size_t End = Text.size();
        for (const char* Separator : {". ", " to ", "\n"}) End = std::min(End, Text.find(Separator, At));
        const std::string Shown = ShownPath(Text.substr(At, End - At));
        Text.replace(At, End - At, Shown);
        At += Shown.size();
    }
    // The messages go on after the engine's text with their own full stop.
    while (!Text.empty() && (Text.back() == '.' || Text.back() == ' ' || Text.back() == '\n'))
        Text.pop_back();
    return Text;
}

bool IsDiskFull(const std::exception& E) {
    if (const auto* InOut = dynamic_cast<const EInOutError*>(&E)) return InOut->ErrorCode == 112;
    return std::string(E.what()).find(SystemErrorMessage(112)) != std::string::npos;
}

std::string FolderBusyText(const std::string& Folder) {
    return "Un autre traitement est en cours dans le dossier " + Quoted(ShownPath(Folder)) +
           ". Attendez qu'il soit terminé" + Again + Untouched;
}

std::string FolderUnusableText(const std::string& Folder, const std::string& Cause) {
    return "Le dossier " + Quoted(ShownPath(Folder)) + " ne peut pas être utilisé : " + Cause +
           ". Vérifiez que ce dossier existe et que vous pouvez y accéder" + Again;
}

std::string FolderReadOnlyText(const std::string& Folder, const std::string& Cause) {
    return "Impossible d'écrire dans le dossier " + Quoted(ShownPath(Folder)) + " : " + Cause +
           ". Copiez les sauvegardes dans un dossier où vous pouvez écrire (ou donnez-vous le droit d'écrire "
           "dans celui-ci)" +
           Again + Untouched;
}

std::string WriteFailedText(const std::string& Folder, const std::string& Cause) {
    return "Impossible d'écrire dans le dossier " + Quoted(ShownPath(Folder)) + " : " + Cause +
           ". Vérifiez qu'il reste de la place sur le disque et que vous pouvez écrire dans ce dossier" +
           Again + Untouched;
}

std::string DiskFullText(const std::string& Folder, const std::string& Cause) {
    return "Le disque du dossier " + Quoted(ShownPath(Folder)) + " est plein : " + Cause +
           ". Libérez de la place sur ce disque" + Again + Untouched;
}

std::string RecoveredText(const std::string& Folder) {
    return "Un traitement précédent a été interrompu avant la fin. Le dossier " + Quoted(ShownPath(Folder)) +
           " a été remis dans son état d'avant ce traitement : les sauvegardes sont intactes. Vous pouvez "
           "relancer le traitement.";
}

std::string RecoveryFailedText(const std::string& Folder, const std::string& Cause) {
    return "Un traitement précédent a été interrompu avant la fin, et le dossier " +
           Quoted(ShownPath(Folder)) + " n'a pas pu être remis en état : " + Cause +
           ". Vérifiez que vous pouvez écrire dans ce dossier" + Again;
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

std::string LeftoversText(const std::string& Names) {
    return "Le dossier contient des fichiers laissés par un traitement interrompu : " + Names +
           ". Déplacez ou supprimez ces fichiers, puis relancez le traitement.";
}

std::string SameNameText(const std::string& First, const std::string& Second) {
    return "Les sauvegardes " + Quoted(First) + " et " + Quoted(Second) +
           " portent le même nom. Renommez ou retirez l'une des deux" + Again + Untouched;
}

std::string NameTakenText(const std::string& Backup, const std::string& Taken) {
    return "La sauvegarde " + Quoted(Backup) + " doit être renommée en " + Quoted(Taken) +
           ", mais ce nom est déjà pris. Renommez ou retirez l'un des deux" + Again + Untouched;
}

std::string UnreadableBackupText(const std::string& Name, const std::string& Cause) {
    return Backup(Name) + " ne peut pas être lue : " + Cause +
           ". Vérifiez que vous avez le droit de lire ce fichier" + Again + Untouched;
}

std::string EmptyBackupText(const std::string& Name) {
    return Backup(Name) +
           " est vide (0 octet). Remplacez-la par une copie complète ou retirez-la du dossier" + Again +
           Untouched;
}

std::string DamagedBackupText(const std::string& Name, const std::string& Cause) {
    return Backup(Name) + " est endommagée : " + Cause +
           ". Remplacez-la par une copie intacte ou retirez-la du dossier" + Again + Untouched;
}

std::string NoScriptText(const std::string& Name) {
    return Backup(Name) +
           " ne contient pas de base VORN (vorn_bd.save) : ce n'est pas une sauvegarde VORN. Retirez ce "
           "fichier du dossier" +
           Again + Untouched;
}

std::string SeveralScriptsText(const std::string& Name) {
    return Backup(Name) +
           " contient plusieurs bases VORN (vorn_bd.save) : elle n'a pas été faite par VORN. Remplacez-la "
           "par "
           "une sauvegarde faite par VORN" +
           Again + Untouched;
}

std::string PasswordText(const std::string& Name) {
    return Backup(Name) +
           " est protégée par un mot de passe, que Cumulor ne sait pas ouvrir. Refaites cette sauvegarde "
           "dans "
           "VORN sans mot de passe" +
           Again + Untouched;
}

std::string BadBaseText(const std::string& Name, const std::string& Cause) {
    return Backup(Name) +
           ", qui sert de base à la fusion, ne contient pas toutes les tables attendues : " + Cause +
           ". Vérifiez qu'il s'agit d'une sauvegarde VORN complète" + Again + Untouched;
}

std::string OutputFailedText(const std::string& Folder, const std::string& Cause) {
    return "Le fichier 'VORN+.sav' n'a pas pu être écrit dans le dossier " + Quoted(ShownPath(Folder)) +
           " : " + Cause +
           ". Vérifiez qu'il reste de la place sur le disque et que vous pouvez écrire dans ce dossier" +
           Again + Untouched;
}
