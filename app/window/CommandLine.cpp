// Parsing of cumulor's options. Single-dash words are read as long options
// ("-platform" is one unknown option, not six letters), and "--batch=FOLDER"
// is split before parsing because the folder of --batch is optional, which
// the parser's options cannot express.
#include "app/window/CommandLine.h"

#include <QCommandLineParser>

namespace {

// "--batch=FOLDER" as "--batch FOLDER"; nothing after "--" is touched.
QStringList SplitBatchValue(const QStringList& Arguments) {
    QStringList Split;
    bool Options = true;
    for (const QString& Argument : Arguments) {
        if (Argument == "--") Options = false;
        if (Options && Argument.startsWith("--batch=")) {
            Split << "--batch" << Argument.mid(8);
        } else {
            Split << Argument;
        }
    }
    return Split;
}

// The unknown option as the user typed it, without any "=value".
QString TypedOption(const QStringList& Arguments, const QString& Name) {
    for (const QString& Argument : Arguments) {
        const QString Bare = Argument.section('=', 0, 0);
        if (Bare == "-" + Name || Bare == "--" + Name) return Bare;
    }
    return "--" + Name;
}

TCommandLine Problem(const QString& Text) {
    TCommandLine Line;
    Line.Mode = TCommandLine::UsageError;
    Line.Problem = "cumulor : " + Text;
    return Line;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& Arguments) {
    QCommandLineParser Parser;
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption Help({"h", "help"}, "");
    const QCommandLineOption Version({"v", "version"}, "");
    const QCommandLineOption Batch("batch", "");
    const QCommandLineOption Demo("demo", "");
    Parser.addOptions({Help, Version, Batch, Demo});
    Parser.addPositionalArgument("folder", "");

    const QStringList Split = SplitBatchValue(Arguments);
    if (!Parser.parse(Split)) {
        const QStringList Unknown = Parser.unknownOptionNames();
        if (!Unknown.isEmpty()) return Problem("option inconnue : " + TypedOption(Split, Unknown.front()));
        return Problem(Parser.errorText());
    }
    TCommandLine Line;
    if (Parser.isSet(Help)) {
        Line.Mode = TCommandLine::Help;
        return Line;
    }
    if (Parser.isSet(Version)) {
        Line.Mode = TCommandLine::Version;
        return Line;
    }
    const QStringList Folders = Parser.positionalArguments();
    if (Folders.size() > 1) return Problem("un seul dossier à la fois (en trop : " + Folders[1] + ")");
    if (Folders.size() == 1 && Folders.front().isEmpty()) return Problem("le nom du dossier est vide");
    if (!Folders.isEmpty()) Line.Folder = Folders.front();
    if (Parser.isSet(Demo)) {
        if (Parser.isSet(Batch) || !Folders.isEmpty())
            return Problem("--demo ne prend ni dossier ni --batch");
        Line.Mode = TCommandLine::Demo;
    } else if (Parser.isSet(Batch)) {
        Line.Mode = TCommandLine::Batch;
    }
    return Line;
}
