#pragma once
// The files the main window keeps in its program folder (the test program's folder):
// "cfg.ini" and the default output "录音.mp3". Each test starts and ends without them.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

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
    // The lines of "cfg.ini" without empty ones, read as UTF-16 when it starts with the byte
    // order mark, else in the ANSI code page.
    static std::vector<std::wstring> CfgLines();
    static bool CfgExists() { return TempFolder::Exists(CfgPath()); }

    // Expects "cfg.ini" to hold exactly cfg, or to be absent where cfg is empty. A stray one's
    // lines are printed: they tell who wrote it (a placeholder saved at close, say).
    static void ExpectCfg(const std::string& cfg)
    {
        EXPECT_EQ(CfgExists(), !cfg.empty()) << testing::PrintToString(CfgLines());
        EXPECT_EQ(ReadCfg(), cfg);
    }

private:
    static void Remove()
    {
        DeleteFileW(CfgPath().c_str());
        DeleteFileW(DefaultOutput().c_str());
    }
};

inline std::vector<std::wstring> ProgramFolderFiles::CfgLines()
{
    const std::string bytes = ReadCfg();
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else if (!bytes.empty()) {
        text.assign(bytes.size(), L'\0');
        text.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                            &text[0], static_cast<int>(text.size()))));
    }
    std::vector<std::wstring> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(L'\n', begin);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// Wide text to the ANSI code page, for "cfg.ini" contents.
inline std::string Ansi(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}
