// The C runtime binds its standard streams to the handles the parent passed
// at start; for a console attached later they are reopened on "CONOUT$".
// The program's text is UTF-8, which the console is told to show as such.
#include "app/win32/Console.h"

#include "app/run/RunTexts.h"
#include "app/win32/Wide.h"

#include <windows.h>

#include <cstdio>
#include <iostream>

namespace {

bool Usable(DWORD Which) {
    const HANDLE Handle = GetStdHandle(Which);
    return Handle != nullptr && Handle != INVALID_HANDLE_VALUE && GetFileType(Handle) != FILE_TYPE_UNKNOWN;
}

bool AttachStreams() {
    if (Usable(STD_OUTPUT_HANDLE) || Usable(STD_ERROR_HANDLE)) {
        SetConsoleOutputCP(CP_UTF8);
        return true;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    if (!std::freopen("CONOUT$", "w", stdout) || !std::freopen("CONOUT$", "w", stderr)) return false;
    SetConsoleOutputCP(CP_UTF8);
    // The prompt was already shown: the output starts on a line of its own.
    std::cout << "\n";
    return true;
}

} // namespace

TConsoleOutput::TConsoleOutput() : FAttached(AttachStreams()), FOut(&std::cout), FErr(&std::cerr) {}

TConsoleOutput::~TConsoleOutput() {
    if (FAttached) {
        std::cout.flush();
        std::cerr.flush();
        return;
    }
    const std::string Text = FKept.str();
    if (Text.empty()) return;
    MessageBoxW(nullptr, Wide(Text).c_str(), Wide(ProgramName).c_str(),
                MB_OK | (FFailed ? MB_ICONERROR : MB_ICONINFORMATION));
}
