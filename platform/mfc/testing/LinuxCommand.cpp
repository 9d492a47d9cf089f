/*
 * Wraps a command in a shell script, starts it through Wine and learns the outcome from files in
 * the work folder. The script sends the command's output to one file and its exit code to another,
 * whose appearance ends the polling loop. The folder must map to a Linux path first, because the
 * script changes into it by that name.
 */
#include "LinuxCommand.h"

#include <atomic>
#include <vector>

#include "TempFolder.h"

namespace {

typedef char*(CDECL* WineGetUnixFileName)(LPCWSTR dosName);

// The measured length includes the terminator, so "sh" gives 3 and is cut back to 2; a failed
// conversion gives an empty string.
std::wstring Widen(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], length);
    text.resize(text.size() - 1);
    return text;
}

} // namespace

std::string UnixPath(const std::wstring& windowsPath)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto convert = reinterpret_cast<WineGetUnixFileName>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!convert)
        return std::string();
    char* unixName = convert(windowsPath.c_str());
    if (!unixName)
        return std::string();
    std::string result = unixName;
    // Wine allocates the name on the process heap, so it is copied and then freed there.
    HeapFree(GetProcessHeap(), 0, unixName);
    return result;
}

// Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunLinuxCommand(const std::wstring& workFolder, const std::string& command, std::string* output,
                    DWORD timeoutMs)
{
    static std::atomic<unsigned> counter{0};
    // A new number per call keeps an earlier call's exit code file from ending this wait.
    const std::wstring stem = L"command-" + std::to_wstring(++counter);
    const std::wstring outPath = workFolder + L"\\" + stem + L".out";
    const std::wstring rcPath = workFolder + L"\\" + stem + L".rc";
    const std::string unixFolder = UnixPath(workFolder);
    // The script is wrapped in double quotes below, so one inside the command would end the
    // argument early.
    if (unixFolder.empty() || command.find('"') != std::string::npos)
        return -1;

    const std::string stemUtf8(stem.begin(), stem.end());
    const std::string script = "cd " + ShellQuote(unixFolder) + " && { " + command + "; } > " + stemUtf8 +
                               ".out 2>&1; echo $? > " + stemUtf8 + ".tmp; mv " + stemUtf8 + ".tmp " + stemUtf8 +
                               ".rc";
    std::wstring commandLine = L"/bin/sh -c \"" + Widen(script) + L"\"";
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    // Wine runs a Unix program outside any Windows process: it gives back no process handle,
    // and what it leaves in hThread is stale stack content, not a handle. Closing that value
    // would close whatever handle of this process has it (a window's thread or event, say).
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    const DWORD start = GetTickCount();
    while (GetFileAttributesW(rcPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return -1;
        Sleep(20);
    }
    if (output)
        *output = TempFolder::Contents(outPath);
    return atoi(TempFolder::Contents(rcPath).c_str());
}
