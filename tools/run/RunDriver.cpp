// Presses Larkdeck's buttons for `make run` on the virtual display, as a user would:
//   LarkdeckRunDriver take SECONDS DESKTOP   waits until the window takes Record, presses it,
//                                            prints the output path once the title says that
//                                            it records, presses Stop SECONDS after the Record
//                                            click returned and waits until the title says
//                                            that it stopped
// One process presses both buttons, so the clicks are SECONDS apart whatever it costs to
// start a program under Wine. DESKTOP is the desktop the program runs on (Wine's virtual
// desktop). Exit code 0 on success, 1 with a message otherwise.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const int kRecordButton = 1001;
const int kStopRecordButton = 1004;
const int kPathBox = 1005;
const DWORD kTimeoutMs = 60000;

// WM_GETTEXT itself: GetWindowText does not read a control of another process.
std::wstring TextOf(HWND window)
{
    wchar_t text[520] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 520, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

bool EndsWith(const std::wstring& text, const wchar_t* tail)
{
    const size_t length = wcslen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// The main window: a dialog whose title ends with the program's name and version.
HWND FindMainWindow()
{
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM param) CALLBACK -> BOOL {
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (wcscmp(className, L"#32770") != 0 || !EndsWith(TextOf(window), L"Larkdeck v1.0"))
                return TRUE;
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Presses the button until the title starts with the status, for up to the time-out; the
// tick count when the click that brought the status returned, or 0 when none did. A click
// on a button of another process returns when the program has handled it.
DWORD PressUntil(int button, const wchar_t* status)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kTimeoutMs) {
        const HWND window = FindMainWindow();
        if (window) {
            const HWND control = GetDlgItem(window, button);
            if (control && IsWindowEnabled(control))
                SendMessageW(control, BM_CLICK, 0, 0);
            const DWORD clicked = GetTickCount();
            if (TextOf(window).rfind(status, 0) == 0)
                return clicked ? clicked : 1;
        }
        Sleep(500);
    }
    return 0;
}

void PrintUtf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], size, nullptr, nullptr);
    fwrite(utf8.c_str(), 1, utf8.size() - 1, stdout);
    fputc('\n', stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    const double seconds = argc > 2 ? _wtof(argv[2]) : 0;
    if (command != L"take" || seconds <= 0) {
        fprintf(stderr, "usage: LarkdeckRunDriver take SECONDS [DESKTOP]\n");
        return 1;
    }
    // Windows are found on the thread's own desktop only.
    if (argc > 3) {
        const HDESK desktop = OpenDesktopW(argv[3], 0, FALSE, GENERIC_ALL);
        if (!desktop || !SetThreadDesktop(desktop)) {
            fprintf(stderr, "cannot reach the desktop\n");
            return 1;
        }
    }
    const DWORD recording = PressUntil(kRecordButton, L"录音中... ");
    if (!recording) {
        fprintf(stderr, "Larkdeck did not start recording\n");
        return 1;
    }
    PrintUtf8(TextOf(GetDlgItem(FindMainWindow(), kPathBox)));
    fflush(stdout);
    const DWORD stopAt = recording + static_cast<DWORD>(seconds * 1000);
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(stopAt - now) > 0)
        Sleep(stopAt - now);
    if (!PressUntil(kStopRecordButton, L"录音已停止 ")) {
        fprintf(stderr, "Larkdeck did not stop recording\n");
        return 1;
    }
    return 0;
}
