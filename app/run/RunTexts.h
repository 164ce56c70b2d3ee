// The French texts a person sees, shared by the window and batch mode.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view ProgramName = "Cumulor";
inline constexpr std::string_view ButtonText = "Traiter";
inline constexpr std::string_view InstructionsText1 =
    "Placez vos sauvegardes dans le répertoire où a été copié 'Cumulor.exe'.";
inline constexpr std::string_view InstructionsText2 =
    "Si ce répertoire ne contient rien d'autre, vous pouvez lancer le traitement des fichiers.";
inline constexpr std::string_view TotalTextPrefix = "Effectif total : ";
inline constexpr std::string_view FinishedText1 =
    "Le traitement est terminé. Un fichier 'VORN+.sav' vient d'être créé.";
inline constexpr std::string_view FinishedText2 = "Vous pouvez maintenant restaurer ce fichier dans VORN.";

// The phases of a run, as its progress line names them.
inline constexpr std::string_view ReadingPhase = "Lecture des sauvegardes";
inline constexpr std::string_view MergingPhase = "Fusion des classes";
inline constexpr std::string_view WritingPhase = "Écriture de 'VORN+.sav'";
inline constexpr std::string_view CheckingPhase = "Vérification de 'VORN+.sav'";
inline constexpr std::string_view SavingPhase = "Enregistrement de 'VORN+.sav' sur le disque";

// "Écriture de 'VORN+.sav' : 42 %", with the no-break space French puts before "%".
inline std::string ProgressText(std::string_view Phase, int Percent) {
    return std::string(Phase) + " : " + std::to_string(Percent) + "\u00a0%";
}
