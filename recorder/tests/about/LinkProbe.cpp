// Stands in for a browser: writes its command line (UTF-16) to the file named by the
// environment variable LARKDECK_LINK_PROBE_OUT, so that a test sees what a link ran.

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t out[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"LARKDECK_LINK_PROBE_OUT", out, MAX_PATH))
        return 1;
    const wchar_t* line = GetCommandLineW();
    const HANDLE file = CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return 0;
}
