/*
 * Gives a test a folder of its own and helpers that pass whole files between disk and memory. The
 * constructor creates the folder and the destructor deletes it depth first. Close files inside
 * before the object goes out of scope, since Windows refuses to delete a file held open without
 * delete sharing.
 */
#pragma once
// A uniquely named folder under the temporary folder, removed with its contents at the end of
// a test, so test binaries can run side by side.

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder()
    {
        static std::atomic<unsigned> counter{0};
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id separates binaries running at once, the counter separates folders made
        // within one tick, and the tick count separates runs that reuse an id. GetTempPathW ends
        // its result with a backslash, so none is added.
        m_path = std::wstring(temp) + L"larkdeck-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring Path(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                // Following these two entries would recurse into this same folder and its parent.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &entry));
            // Closed before the removal below, because an open search handle keeps the folder in
            // use.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};

inline bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::vector<BYTE> ReadAllBytes(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    // Sharing for writing lets a test read a file that a writer still holds open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    // Trims to what was really read; a file that cannot be opened also gives an empty result.
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

inline std::string ReadAllText(const std::wstring& path)
{
    const std::vector<BYTE> bytes = ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteAllBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}
