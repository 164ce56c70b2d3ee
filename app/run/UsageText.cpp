// The usage text, shared by the Linux and the Windows command lines.
#include "app/run/UsageText.h"

const char* const UsageText =
    "Usage : cumulor [DOSSIER]\n"
    "        cumulor --batch [DOSSIER] | --batch=DOSSIER\n"
    "        cumulor --demo | --help | --version\n"
    "\n"
    "  DOSSIER           ouvre la fenêtre sur DOSSIER. Sans DOSSIER : le dossier courant s'il\n"
    "                    contient une sauvegarde (.sav), sinon le programme demande le dossier.\n"
    "                    Opens the window on FOLDER. Without FOLDER: the current directory when\n"
    "                    it holds a backup (.sav), else the program asks for the folder.\n"
    "  --batch [DOSSIER] traite les sauvegardes de DOSSIER (par défaut le dossier courant) sans\n"
    "                    fenêtre et crée VORN+.sav.\n"
    "                    Merges the backups of FOLDER (default: the current directory) without a\n"
    "                    window into VORN+.sav.\n"
    "  --demo            copie des sauvegardes d'exemple dans un nouveau dossier temporaire et\n"
    "                    les traite. Copies sample backups into a new temporary folder and\n"
    "                    merges them.\n"
    "  -h, --help        affiche cette aide. Shows this help.\n"
    "  -v, --version     affiche la version du programme. Shows the program's version.\n";
