// A host that loads the library by name may let it go while a thread of the player is left
// behind in a hung graph: the library stays mapped until the thread ends, and then unloads.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Runs a program beside this one; its exit code, or a code of our own when it did not run or
// end within timeoutMs.
DWORD RunProbe(const wchar_t* program, DWORD timeoutMs)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = path;
    command = L"\"" + command.substr(0, command.find_last_of(L"\\/") + 1) + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 0xFFFFFFFD);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(TunewellLibrary, UnloadedWhileAThreadIsLeftBehindItStaysMappedUntilTheThreadEnds)
{
    // 0: mapped while the thread was left behind, unmapped once it ended (see the probe).
    EXPECT_EQ(RunProbe(L"TunewellUnloadProbe.exe", 60000), 0u);
}

} // namespace
