// The French texts a person sees, shared by the window and batch mode.
#pragma once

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
