// The command line of `cumulor`, read with Qt's QCommandLineParser so that
// options behave as on other desktop programs (-h, --help, --batch=FOLDER,
// grouped short options). Parsing needs no application object and no display:
// every console mode is decided before any window system is touched.
#pragma once

#include "app/run/UsageText.h"

#include <QString>
#include <QStringList>

struct TCommandLine {
    enum TMode { Window, Batch, Demo, Help, Version, UsageError };
    TMode Mode = Window;
    // The folder given on the command line; empty when none was.
    QString Folder;
    // For UsageError: the one line that says what is wrong.
    QString Problem;
};

// Arguments as main() gets them, the program's name first.
TCommandLine ParseCommandLine(const QStringList& Arguments);
