// The window's controls, laid out in pixels on a fixed client area of
// 572 x 174, in "MS Sans Serif" 8 points bold (11 pixels high), which Windows
// maps to its current sans-serif. A label whose text comes out wider than its
// box grows evenly on both sides, so that the text stays whole and centred
// where the box was. The buttons are drawn by the window (flat, navy, bold,
// a frame under the pointer). The status line and the folder button sit in
// the free band under "Traiter", so that the designed controls keep their
// places. The folder is watched by a thread of its own that only posts.
#include "app/win32/Form1.h"

#include "app/run/FolderSurvey.h"
#include "app/run/RunMessages.h"
#include "app/run/RunTexts.h"
#include "app/win32/Wide.h"
#include "platform/FileNames.h"
#include "platform/HostPaths.h"
#include "platform/Threads.h"

#include <shellapi.h>

#include <algorithm>

namespace {

constexpr int ClientWidth = 572;
constexpr int ClientHeight = 174;
constexpr COLORREF Background = RGB(200, 230, 200);
constexpr COLORREF Navy = RGB(0, 0, 128);
constexpr COLORREF DarkGreen = RGB(0, 100, 0);
constexpr COLORREF Maroon = RGB(128, 0, 0);
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);
const wchar_t* const ClassName = L"TForm1";

enum : int { IdButton = 1, IdOpenFolder, IdLabel1, IdLabel2, IdLabel3, IdLabel4, IdLabel5, IdLabel6 };

void SetText(HWND Control, const std::string& Text) {
    SetWindowTextW(Control, Wide(Text).c_str());
}

} // namespace

TForm1::TForm1(const std::string& Folder) : FFolder(Folder) {
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    FBackground = CreateSolidBrush(Background);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = Procedure;
    Class.hInstance = Instance;
    Class.hIcon = LoadIconW(Instance, MAKEINTRESOURCEW(1));
    Class.hIconSm =
        static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = FBackground;
    Class.lpszClassName = ClassName;
    RegisterClassExW(&Class);

    // A single fixed border with the system menu and the minimise box only;
    // the client area has the designed size, centred on the work area.
    const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT Frame{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&Frame, Style, FALSE, 0);
    RECT Work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
    const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
    const std::string Title = std::string(ProgramName) + " — " + FFolder;
    CreateWindowExW(
        0, ClassName, Wide(Title).c_str(), Style, Work.left + (Work.right - Work.left - Width) / 2,
        Work.top + (Work.bottom - Work.top - Height) / 2, Width, Height, nullptr, nullptr, Instance, this);
}

TForm1::~TForm1() {
    if (FStopWatching) {
        SetEvent(FStopWatching);
        FWatcher.join();
        CloseHandle(FStopWatching);
    }
    if (FWindow) DestroyWindow(FWindow);
    FRun.reset();
    if (FFont) DeleteObject(FFont);
    if (FBackground) DeleteObject(FBackground);
}

LRESULT CALLBACK TForm1::Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == WM_NCCREATE) {
        auto* Form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
        Form->FWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Form));
    }
    auto* Form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (!Form) return DefWindowProcW(Window, Message, WParam, LParam);
    if (Message == WM_NCDESTROY) {
        SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        Form->FWindow = nullptr;
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Form->Respond(Message, WParam, LParam);
}

LRESULT TForm1::Respond(UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
    case WM_CREATE:
        CreateControls();
        FRun = std::make_unique<TWindowRun>(FWindow);
        InstallWindowHooks(FWindow);
        ShowSurvey();
        WatchFolder();
        return 0;
    case WM_COMMAND:
        if (LOWORD(WParam) == IdButton && HIWORD(WParam) == BN_CLICKED) SpeedButton1Click();
        if (LOWORD(WParam) == IdOpenFolder && HIWORD(WParam) == BN_CLICKED &&
            reinterpret_cast<INT_PTR>(ShellExecuteW(FWindow, L"open", Wide(FFolder).c_str(), nullptr, nullptr,
                                                    SW_SHOWNORMAL)) <= 32)
            MessageBoxW(
                FWindow,
                Wide("Le dossier n'a pas pu être ouvert : aucun programme ne sait l'afficher. Le fichier "
                     "'VORN+.sav' se trouve dans le dossier « " +
                     FFolder + " ».")
                    .c_str(),
                Wide(ProgramName).c_str(), MB_OK | MB_ICONWARNING);
        return 0;
    case WM_CTLCOLORSTATIC: {
        const auto Control = reinterpret_cast<HWND>(LParam);
        const int Id = GetDlgCtrlID(Control);
        const COLORREF Colour = Id == IdLabel3 || Id == IdLabel4   ? Red
                                : Id == IdLabel5                   ? Blue
                                : Id == IdLabel1 || Id == IdLabel2 ? Maroon
                                                                   : FStatusColour;
        const auto Dc = reinterpret_cast<HDC>(WParam);
        SetTextColor(Dc, Colour);
        SetBkColor(Dc, Background);
        return reinterpret_cast<LRESULT>(FBackground);
    }
    case WM_DRAWITEM:
        DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
        return TRUE;
    case WM_SETCURSOR:
        return PointerFor(reinterpret_cast<HWND>(WParam), LParam);
    case WM_RUN_TOTAL:
        SetText(Label5, *TakeText<std::string>(LParam));
        return 0;
    case WM_RUN_PROGRESS: {
        const auto Progress = TakeText<std::string>(LParam);
        SetStatus(FCloseWhenDone ? *Progress + " — la fenêtre se fermera à la fin du traitement" : *Progress,
                  Navy);
        return 0;
    }
    case WM_RUN_FINISHED:
        ShowFinished();
        return 0;
    case WM_RUN_BUTTON_DISABLED:
        EnableWindow(SpeedButton1, FALSE);
        return 0;
    case WM_RUN_BUSY: {
        FBusy = WParam != 0;
        POINT Where{};
        GetCursorPos(&Where);
        SetCursorPos(Where.x, Where.y); // the pointer's shape changes at once, not at its next move
        return 0;
    }
    case WM_RUN_ENDED:
        RunEnded(LParam);
        return 0;
    case WM_ENGINE_QUESTION: {
        auto& Question = *reinterpret_cast<TEngineQuestion*>(LParam);
        Question.Ok = MessageBoxW(FWindow, Wide(Question.Text).c_str(), Wide(Question.Caption).c_str(),
                                  MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
        return 0;
    }
    case WM_FOLDER_CHANGED:
        ShowSurvey();
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(FWindow, Message, WParam, LParam);
    }
}

void TForm1::CreateControls() {
    FFont = CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    const auto NewButton = [&](int Id, const char* Caption, int Left, int Width) {
        const HWND Button = CreateWindowExW(
            0, L"BUTTON", Wide(Caption).c_str(), WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, Left, 76, Width, 22,
            FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance, nullptr);
        SendMessageW(Button, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
        return Button;
    };
    SpeedButton1 = NewButton(IdButton, ButtonText.data(), 246, 80);
    ShowWindow(SpeedButton1, SW_SHOW);
    OpenFolderButton = NewButton(IdOpenFolder, "Ouvrir le dossier", 336, 120);

    Label3 = NewLabel(IdLabel3, std::string(InstructionsText1), {69, 10, 69 + 435, 23});
    Label4 = NewLabel(IdLabel4, std::string(InstructionsText2), {44, 32, 44 + 490, 45});
    Label5 = NewLabel(IdLabel5, std::string(TotalTextPrefix) + "0", {220, 56, 220 + 133, 69}, SS_CENTER);
    Label1 = NewLabel(IdLabel1, std::string(FinishedText1), {99, 120, 99 + 377, 133});
    Label2 = NewLabel(IdLabel2, std::string(FinishedText2), {124, 141, 124 + 324, 154});
    ShowWindow(Label1, SW_HIDE);
    ShowWindow(Label2, SW_HIDE);
    Label6 = NewLabel(IdLabel6, "", {8, 102, ClientWidth - 8, 116}, SS_CENTER | SS_ENDELLIPSIS);
    SetFocus(SpeedButton1);
}

HWND TForm1::NewLabel(int Id, const std::string& Caption, RECT Box, DWORD Style) {
    const std::wstring Text = Wide(Caption);
    const HDC Dc = GetDC(FWindow);
    const HGDIOBJ Old = SelectObject(Dc, FFont);
    SIZE Size{};
    GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
    SelectObject(Dc, Old);
    ReleaseDC(FWindow, Dc);
    int Left = Box.left, Width = Box.right - Box.left;
    if (Size.cx + 1 > Width) {
        const int Centre = Left + Width / 2;
        Width = std::min<int>(Size.cx + 1, ClientWidth);
        Left = std::clamp(Centre - Width / 2, 0, ClientWidth - Width);
    }
    const HWND Label = CreateWindowExW(
        0, L"STATIC", Text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX | Style, Left, Box.top, Width,
        Box.bottom - Box.top, FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(Label, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    return Label;
}

bool TForm1::TakeKey(const MSG& Message) {
    if (Message.message != WM_KEYDOWN || (Message.hwnd != FWindow && !IsChild(FWindow, Message.hwnd)))
        return false;
    if (Message.wParam == VK_RETURN) {
        if (IsWindowEnabled(SpeedButton1)) SpeedButton1Click();
        return true;
    }
    if (Message.wParam == VK_ESCAPE) {
        if (!FRun->IsRunning()) DestroyWindow(FWindow);
        return true;
    }
    return false;
}

void TForm1::SpeedButton1Click() {
    FRun->Start(FFolder);
}

void TForm1::Close() {
    if (!FRun->IsRunning()) {
        DestroyWindow(FWindow);
        return;
    }
    if (FCloseWhenDone) return;
    const int Answer = MessageBoxW(FWindow,
                                   Wide("Un traitement est en cours. L'arrêter maintenant laisserait le "
                                        "dossier à moitié traité : la fenêtre "
                                        "peut se fermer d'elle-même dès la fin du traitement.\n\nFermer la "
                                        "fenêtre à la fin du traitement ?")
                                       .c_str(),
                                   Wide(ProgramName).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    if (Answer != IDYES) return;
    FCloseWhenDone = true;
    // The run may have ended while the question was open.
    if (!FRun->IsRunning()) DestroyWindow(FWindow);
}

void TForm1::SetStatus(const std::string& Text, COLORREF Colour, bool PathInMiddle) {
    FStatusColour = Colour;
    LONG_PTR Style = GetWindowLongPtrW(Label6, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_ELLIPSISMASK);
    SetWindowLongPtrW(Label6, GWL_STYLE, Style | (PathInMiddle ? SS_PATHELLIPSIS : SS_ENDELLIPSIS));
    SetText(Label6, Text);
    InvalidateRect(Label6, nullptr, TRUE);
}

void TForm1::ShowSurvey() {
    if (FRun->IsRunning() || FFinished) return;
    try {
        const auto Internal = InternalPath(FFolder);
        if (!Internal) throw EInOutError(SystemErrorMessage(3), 3);
        const TFolderSurvey Survey = SurveyFolder(IncludeTrailingPathDelimiter(*Internal));
        SetStatus(SurveyText(Survey), NeedsAttention(Survey) ? Red : DarkGreen);
    } catch (const std::exception& E) {
        SetStatus("Le contenu du dossier n'a pas pu être lu : " + CauseText(DescribeFailure(E).Kind) + ".",
                  Red);
    }
}

void TForm1::ShowFinished() {
    ShowWindow(Label3, SW_HIDE);
    ShowWindow(Label4, SW_HIDE);
    ShowWindow(Label1, SW_SHOW);
    ShowWindow(Label2, SW_SHOW);
    FFinished = true;
    SetStatus("Résultat : " + IncludeTrailingPathDelimiter(FFolder) + "VORN+.sav", Maroon, true);
    ShowWindow(OpenFolderButton, SW_SHOW);
    SetFocus(OpenFolderButton);
}

void TForm1::RunEnded(LPARAM Param) {
    const TRunEnding Ending = FRun->Ended(Param);
    if (!Ending.Error.empty()) {
        std::string Text = Ending.Error;
        if (!Ending.Detail.empty()) Text += "\n\nDétail technique : " + Ending.Detail;
        MessageBoxW(FWindow, Wide(Text).c_str(), Wide(ProgramName).c_str(), MB_OK | MB_ICONERROR);
        // A failed run leaves the folder as it found it: once the cause is
        // fixed, the user tries again from here.
        EnableWindow(SpeedButton1, TRUE);
        ShowSurvey();
    }
    if (FCloseWhenDone) DestroyWindow(FWindow);
}

void TForm1::DrawButton(const DRAWITEMSTRUCT& Item) {
    const bool Enabled = !(Item.itemState & ODS_DISABLED);
    const bool Pressed = (Item.itemState & ODS_SELECTED) != 0;
    RECT Box = Item.rcItem;
    FillRect(Item.hDC, &Box, FBackground);
    if (Enabled && (Pressed || Item.hwndItem == FHot))
        DrawEdge(Item.hDC, &Box, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    wchar_t Caption[64] = {};
    GetWindowTextW(Item.hwndItem, Caption, 64);
    SetBkMode(Item.hDC, TRANSPARENT);
    SetTextColor(Item.hDC, Enabled ? Navy : GetSysColor(COLOR_GRAYTEXT));
    const HGDIOBJ Old = SelectObject(Item.hDC, FFont);
    if (Pressed) OffsetRect(&Box, 1, 1);
    DrawTextW(Item.hDC, Caption, -1, &Box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(Item.hDC, Old);
    if (Enabled && (Item.itemState & ODS_FOCUS)) {
        RECT Focus = Item.rcItem;
        InflateRect(&Focus, -2, -2);
        DrawFocusRect(Item.hDC, &Focus);
    }
}

LRESULT TForm1::PointerFor(HWND Under, LPARAM HitAndMessage) {
    // The button under the pointer gets its frame; the one it left loses it.
    const HWND Hot =
        (Under == SpeedButton1 || Under == OpenFolderButton) && IsWindowEnabled(Under) ? Under : nullptr;
    if (Hot != FHot) {
        if (FHot) InvalidateRect(FHot, nullptr, FALSE);
        if (Hot) InvalidateRect(Hot, nullptr, FALSE);
        FHot = Hot;
    }
    if (FBusy) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    if (Hot) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return DefWindowProcW(FWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(Under), HitAndMessage);
}

void TForm1::WatchFolder() {
    const HANDLE Change = FindFirstChangeNotificationW(
        Wide(FFolder).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE);
    if (Change == INVALID_HANDLE_VALUE) return;
    FStopWatching = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    NoteThreadStarted();
    FWatcher = std::thread([Window = FWindow, Stop = FStopWatching, Change] {
        const HANDLE Waits[] = {Stop, Change};
        while (WaitForMultipleObjects(2, Waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            PostMessageW(Window, WM_FOLDER_CHANGED, 0, 0);
            if (!FindNextChangeNotification(Change)) break;
        }
        FindCloseChangeNotification(Change);
    });
}
