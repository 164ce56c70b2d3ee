// Entry point of Cumulor.exe. The command line is read first, so that --help,
// --version, --batch, --demo and usage errors never open the window; their
// texts go to the console or, started from the desktop, to a message box.
// The window comes last: it needs the folder to work on, given on the command
// line or chosen by ChooseWorkingFolder.
#include "app/run/BatchMode.h"
#include "app/run/RunMessages.h"
#include "app/run/RunTexts.h"
#include "app/run/UsageText.h"
#include "app/win32/Arguments.h"
#include "app/win32/Console.h"
#include "app/win32/Demo.h"
#include "app/win32/FolderChoice.h"
#include "app/win32/Form1.h"
#include "app/win32/Wide.h"
#include "platform/Console.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments() {
    int Count = 0;
    wchar_t** Words = CommandLineToArgvW(GetCommandLineW(), &Count);
    std::vector<std::string> Result;
    for (int I = 0; Words && I < Count; ++I) Result.push_back(Utf8(Words[I]));
    LocalFree(Words);
    return Result;
}

// Merges Folder without a window and, on success, says where the result is.
int RunBatchAndShowResult(TConsoleOutput& Console, const std::string& Folder) {
    const std::string Output = FullFolderPath(Folder) + "\\VORN+.sav";
    const int Result =
        RunBatch(Folder, Console.Out(), Console.Err(), Console.Live() && ErrorStreamIsTerminal());
    if (Result == 0) Console.Out() << "Résultat : " << Output << "\n";
    if (Result != 0) Console.Failed();
    return Result;
}

int RunConsoleMode(const TArguments& Line) {
    TConsoleOutput Console;
    switch (Line.Mode) {
    case TArguments::Help:
        Console.Out() << UsageText;
        return 0;
    case TArguments::Version:
        Console.Out() << "cumulor " << CUMULOR_VERSION << "\n";
        return 0;
    case TArguments::UsageError:
        Console.Failed();
        Console.Err() << Line.Problem << "\n" << UsageText;
        return 2;
    case TArguments::Batch:
        return RunBatchAndShowResult(Console, Line.Folder);
    case TArguments::Demo: {
        const std::string Folder = CopySamples(Console.Out(), Console.Err());
        if (Folder.empty()) {
            Console.Failed();
            return 1;
        }
        return RunBatchAndShowResult(Console, Folder);
    }
    case TArguments::Window:
        break;
    }
    return 0;
}

int RunWindow(const std::string& GivenFolder) {
    if (!GivenFolder.empty()) {
        const std::string Problem = GivenFolderProblem(GivenFolder, "Cumulor.exe");
        if (!Problem.empty()) {
            TConsoleOutput Console;
            Console.Failed();
            Console.Err() << Problem << "\n";
            return 1;
        }
    }
    const std::string Folder = GivenFolder.empty() ? ChooseWorkingFolder() : FullFolderPath(GivenFolder);
    if (Folder.empty()) return 0;
    RememberFolder(Folder);
    TForm1 Form1(Folder);
    if (!Form1.Handle()) return 1;
    ShowWindow(Form1.Handle(), SW_SHOWNORMAL);
    UpdateWindow(Form1.Handle());
    MSG Message;
    while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
        if (Form1.TakeKey(Message) || IsDialogMessageW(Form1.Handle(), &Message)) continue;
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const TArguments Line = ParseArguments(Arguments());
    if (Line.Mode != TArguments::Window) return RunConsoleMode(Line);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const int Result = RunWindow(Line.Folder);
    CoUninitialize();
    return Result;
}
