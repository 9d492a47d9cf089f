// A second process for the library's tests, a windowed program (no console of its own):
//   Probe messages FILE   writes the three registered message numbers into FILE
//   Probe exit CODE       ends with CODE
//   Probe console FILE    gives itself a console, prints to it through the standard output
//                         and writes into FILE what the console shows (see ConsoleReport)

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <string>

#include "MsgWnd.h"
#include "Util.h"

namespace {

// The characters of the console's first rows, one line per row with its trailing blanks cut.
std::wstring ConsoleRows(SHORT rows)
{
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return L"(no console screen)\n";
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    std::wstring shown;
    if (GetConsoleScreenBufferInfo(screen, &info)) {
        const DWORD width = static_cast<DWORD>(info.dwSize.X);
        for (SHORT row = 0; row < rows && row < info.dwSize.Y; ++row) {
            std::wstring line(width, L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen, &line[0], width, COORD{0, row}, &read);
            line.resize(read);
            line.erase(line.find_last_not_of(L' ') + 1);
            shown += line + L"\n";
        }
    }
    CloseHandle(screen);
    return shown;
}

// Writes into file: "console" when the process has a console window after InitConsoleWindow
// (and had none before); how many more streams are open after the call than before; then
// the console's first rows, read back before anything is flushed.
int ConsoleReport(const wchar_t* file)
{
    const bool hadConsole = GetConsoleWindow() != nullptr;
    const int streamsBefore = _flushall();
    nsPlimsk::CUtil::InitConsoleWindow();
    const int streamsOpened = _flushall() - streamsBefore;
    const bool hasConsole = GetConsoleWindow() != nullptr;
    printf("console works\n");
    printf("%d + %d = %d\n", 2, 3, 5);
    const std::wstring shown = ConsoleRows(3);

    std::wstring report = hadConsole ? L"had a console" : (hasConsole ? L"console" : L"no console");
    report += L"\nstreams opened: " + std::to_wstring(streamsOpened) + L"\n" + shown;
    const int size = WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    FILE* out = _wfopen(file, L"wb");
    if (!out)
        return 2;
    fwrite(bytes.data(), 1, bytes.size() - 1, out);
    fclose(out);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && wcscmp(argv[1], L"messages") == 0) {
        FILE* out = _wfopen(argv[2], L"w");
        if (!out)
            return 2;
        fprintf(out, "%d %d %d", nsPlimsk::CMsgWnd::m_nFtpTransAbortEvent, nsPlimsk::CMsgWnd::m_nMainAppExitEvent,
                nsPlimsk::CMsgWnd::m_nUpdateMemFileListEvent);
        fclose(out);
        return 0;
    }
    if (argc == 3 && wcscmp(argv[1], L"exit") == 0)
        return _wtoi(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"console") == 0)
        return ConsoleReport(argv[2]);
    return 1;
}
