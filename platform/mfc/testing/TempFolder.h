#pragma once
// A fresh folder of its own under the temp folder for one test, removed with everything in
// it (read-only entries included) when the test ends. Links in it are removed, never what
// they point to. A folder that cannot be made throws std::runtime_error, which fails the
// test instead of letting it work somewhere else.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // A name that exists already belongs to somebody else: the next one is tried.
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = std::wstring(temp) + L"LarkTest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                     std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(++counter) + L"\\";
            if (CreateDirectoryW(m_path.c_str(), nullptr))
                return;
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        const DWORD error = GetLastError();
        throw std::runtime_error("cannot create the test folder " + Narrow(m_path) + " (error " +
                                 std::to_string(error) + ")");
    }
    ~TempFolder() { Remove(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with its trailing backslash.
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }

    // File and folder names in folder (with its trailing backslash; this test's folder by
    // default), sorted.
    std::vector<std::wstring> Names(const std::wstring& folder = std::wstring()) const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(((folder.empty() ? m_path : folder) + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Contents(const std::wstring& path)
    {
        std::ifstream file(path.c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static void Write(const std::wstring& path, const std::string& bytes)
    {
        std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    static bool Exists(const std::wstring& path)
    {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    static std::string Narrow(const std::wstring& text)
    {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0], size, nullptr, nullptr);
        narrow.resize(narrow.size() - 1);
        return narrow;
    }

    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + name;
                const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    if (isFolder)
                        RemoveDirectoryW(path.c_str());
                    else
                        DeleteFileW(path.c_str());
                    continue;
                }
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (isFolder)
                    Remove(path + L"\\");
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};
