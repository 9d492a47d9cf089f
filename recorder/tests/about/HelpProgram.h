#pragma once
// While alive, the Windows folder holds a stand-in for the Windows help program as
// "winhlp32.exe" (unless a help program is there already), so that a hyperlink finds a
// hand cursor of that program's to copy.

#include <windows.h>

#include <string>

class ScopedHelpProgram {
public:
    explicit ScopedHelpProgram(const std::wstring& standIn)
    {
        wchar_t folder[MAX_PATH] = {};
        GetWindowsDirectoryW(folder, MAX_PATH);
        m_path = std::wstring(folder) + L"\\winhlp32.exe";
        m_placed = CopyFileW(standIn.c_str(), m_path.c_str(), TRUE) != FALSE;
    }
    ~ScopedHelpProgram()
    {
        if (m_placed)
            DeleteFileW(m_path.c_str());
    }
    ScopedHelpProgram(const ScopedHelpProgram&) = delete;
    ScopedHelpProgram& operator=(const ScopedHelpProgram&) = delete;

private:
    std::wstring m_path;
    bool m_placed = false;
};
