// Which folder the window works on when none was given: the current folder
// when it holds a backup, else the one the user picks in the standard folder
// dialog. The last folder used is remembered with QSettings so that the
// dialog opens there next time; a program started from a desktop menu thus
// never works on the home folder by accident.
#pragma once

#include <QString>

// The folder to work on, or an empty string when the user cancelled.
QString ChooseWorkingFolder();

// Keeps Folder as the dialog's starting point for the next start.
void RememberFolder(const QString& Folder);
