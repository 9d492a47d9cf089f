#pragma once
// The files the main window keeps in its program folder (the test program's folder):
// "cfg.ini" and the default output "录音.mp3". Each test starts and ends without them.

#include <windows.h>

#include <string>

#include "MainWindowSession.h"
#include "TempFolder.h"

class ProgramFolderFiles {
public:
    ProgramFolderFiles() { Remove(); }
    ~ProgramFolderFiles() { Remove(); }
    ProgramFolderFiles(const ProgramFolderFiles&) = delete;
    ProgramFolderFiles& operator=(const ProgramFolderFiles&) = delete;

    static std::wstring CfgPath() { return MainWindowSession::ProgramFolder() + L"cfg.ini"; }
    static std::wstring DefaultOutput() { return MainWindowSession::ProgramFolder() + L"录音.mp3"; }

    // "cfg.ini" exactly as given (text in the ANSI code page, as the profile functions read it).
    static void WriteCfg(const std::string& text) { TempFolder::Write(CfgPath(), text); }
    static std::string ReadCfg() { return TempFolder::Contents(CfgPath()); }
    static bool CfgExists() { return TempFolder::Exists(CfgPath()); }

private:
    static void Remove()
    {
        DeleteFileW(CfgPath().c_str());
        DeleteFileW(DefaultOutput().c_str());
    }
};

// Wide text to the ANSI code page, for "cfg.ini" contents.
inline std::string Ansi(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}
