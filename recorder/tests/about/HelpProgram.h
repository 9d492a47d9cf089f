#pragma once
// While alive, the Windows folder holds a stand-in for the Windows help program as
// "winhlp32.exe", so that a hyperlink finds a hand cursor of that program's to copy. A help
// program already there (Wine's own, with other resources, where 32-bit Wine is installed)
// is moved aside meanwhile.

#include <windows.h>

#include <string>

class ScopedHelpProgram {
public:
    explicit ScopedHelpProgram(const std::wstring& standIn)
    {
        wchar_t folder[MAX_PATH] = {};
        GetWindowsDirectoryW(folder, MAX_PATH);
        m_path = std::wstring(folder) + L"\\winhlp32.exe";
        m_aside = m_path + L".aside";
        m_movedAside = MoveFileExW(m_path.c_str(), m_aside.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        m_placed = CopyFileW(standIn.c_str(), m_path.c_str(), TRUE) != FALSE;
    }
    ~ScopedHelpProgram()
    {
        if (m_placed)
            DeleteFileW(m_path.c_str());
        if (m_movedAside)
            MoveFileExW(m_aside.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ScopedHelpProgram(const ScopedHelpProgram&) = delete;
    ScopedHelpProgram& operator=(const ScopedHelpProgram&) = delete;

private:
    std::wstring m_path;
    std::wstring m_aside;
    bool m_movedAside = false;
    bool m_placed = false;
};
