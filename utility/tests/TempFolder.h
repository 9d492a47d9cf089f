/*
 * Gives a test scratch space on disk: a uniquely named folder is created under the user's temp
 * path, tests build names in it, list it and read or write whole files, and the destructor deletes
 * the tree from the bottom up. Failures are not reported; they show only as missing names or empty
 * contents.
 */
#pragma once
// A fresh folder of its own for one test, removed with everything in it afterwards.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a backslash, so none is added. The process id keeps
        // parallel runs apart, the tick count a later process with the same id, and the counter
        // folders made within one tick.
        m_path = std::wstring(temp) + L"HobwickTest_" + std::to_wstring(GetCurrentProcessId()) +
                 L"_" + std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() { Remove(m_path); }
    // A copy would delete the same folder a second time, possibly while the other still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    // File and folder names in folder (the whole folder by default), sorted.
    std::vector<std::wstring> Names(const std::wstring& folder = std::wstring()) const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        const std::wstring where = folder.empty() ? m_path : folder;
        // A folder that can't be searched gives an empty list, just as an empty folder does.
        HANDLE search = FindFirstFileW((where + L"\\*").c_str(), &found);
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
        // Binary mode keeps line ends as they are. A missing file reads as an empty string.
        std::ifstream file(path.c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static void Write(const std::wstring& path, const std::string& bytes)
    {
        std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
        file << bytes;
    }

private:
    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        // RemoveDirectoryW takes only empty folders, so the entries go first, subfolders by
        // recursion. The search handle is closed before the folder itself is removed, as an open
        // one can keep it in place.
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};
