/*
 * Builds a folder name that is unique to the process and the object, creates the folder in the
 * constructor and deletes its whole tree in the destructor. Tests form full paths with Path or
 * operator/ and hand them to the static file helpers, which need no object. Files must be closed
 * before the object goes out of scope, or they can stay behind.
 */
#pragma once
// A folder of its own under the temp folder for one test, removed with everything in it
// (read-only entries included) when the test ends.

#include <windows.h>

#include <string>

class TempFolder {
public:
    explicit TempFolder(const wchar_t* tag = L"hobwick")
    {
        // The process id separates test programs running at once, the serial the folders within
        // one program, as in hobwick-1234-1 and hobwick-1234-2.
        static LONG serial = 0;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(InterlockedIncrement(&serial)) + L"\\";
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() { Remove(m_path); }
    // A copy would delete the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with its trailing backslash.
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }

    // Replaces an existing file. The member hides the Windows function of the same name, hence the
    // leading :: on the inner call.
    static void WriteFile(const std::wstring& path, const std::string& bytes)
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    // Returns at most the first 4096 bytes. The text <missing> stands for any failure to open, not
    // only for an absent file.
    static std::string ReadFile(const std::wstring& path)
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string bytes(4096, '\0');
        DWORD read = 0;
        ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }
    // True for folders as well as files.
    static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    // The folder must end with a backslash, since names are appended directly.
    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                // Following these two would lead back into the folder itself or up into its
                // parent.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + name;
                // DeleteFileW refuses read-only files, so the attribute goes first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path + L"\\");
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &entry));
            // An open search handle would keep the folder from being removed.
            FindClose(find);
        }
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};
