#include "FileAppender.h"

#include <cwchar>

#include "CodePageCodecvt.h"

namespace {

// A folder full of taken names ends the search for a free one instead of looping on.
constexpr int kNameTries = 10000;

// The name of the file that the change of file numbered counter, made at time, opens.
std::wstring RotatedName(const std::wstring& path, const SYSTEMTIME& time, int counter)
{
    wchar_t suffix[64];
    swprintf(suffix, sizeof suffix / sizeof suffix[0], L"_%04d%02d%02d_%02d%02d%02d_%d",
             time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
             counter);
    // Only a '.' of the file name counts: one in a folder name (".\logs\app") would send
    // the new file into a folder that does not exist.
    const size_t nameStart = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

} // namespace

FileAppender::FileAppender(const std::wstring& path, unsigned long maxSize, bool rotate)
    : m_locale(std::locale::classic(), new Tavrin::CodePageCodecvt(CP_ACP)),
      m_path(path),
      m_maxSize(maxSize),
      m_rotate(rotate),
      m_currentSize(0),
      m_counter(0)
{
    InitializeCriticalSection(&m_lock);
}

// Waits for a write in progress on another thread before the lock goes.
FileAppender::~FileAppender()
{
    EnterCriticalSection(&m_lock);
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
    close();
}

// msvcrt opens streams with _SH_DENYNO, so other processes may read and write the file
// meanwhile.
bool FileAppender::OpenStream(std::wofstream& file, const std::wstring& path,
                              std::ios_base::openmode mode)
{
    file.clear();
    file.open(path.c_str(), mode);
    if (!file.is_open())
        return false;
    file.imbue(m_locale);
    return true;
}

bool FileAppender::open(Tavrin::OpenType type)
{
    close();
    const std::ios_base::openmode mode = type == Tavrin::OPEN_TRUNCATE
                                             ? std::ios_base::out | std::ios_base::trunc
                                             : std::ios_base::out | std::ios_base::app;
    if (!OpenStream(m_file, m_path, mode))
        return false;
    // Only OPEN_APPEND counts what the file holds; the size of a file written before this
    // open must not count either, or the first line would change file at once.
    m_currentSize = 0;
    if (type == Tavrin::OPEN_APPEND) {
        m_file.seekp(0, std::ios_base::end);
        m_currentSize = static_cast<unsigned int>(static_cast<std::streamoff>(m_file.tellp()));
    }
    return true;
}

void FileAppender::close()
{
    if (m_file.is_open())
        m_file.close();
}

bool FileAppender::owned()
{
    return true;
}

// The file that was closed keeps its name and content. The new file is made before the
// current one closes: where no new file can be made, the lines go on into the current one.
void FileAppender::Rotate()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    int counter = m_counter;
    for (int tries = 0; tries < kNameTries; ++tries) {
        ++counter;
        const std::wstring name = RotatedName(m_path, now, counter);
        // Made new, never emptied: a name that exists belongs to another appender or
        // program on the same base name, and the next counter is tried.
        const HANDLE made = CreateFileW(name.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return;
        }
        CloseHandle(made);
        std::wofstream next;
        if (!OpenStream(next, name, std::ios_base::out | std::ios_base::app)) {
            DeleteFileW(name.c_str());
            return;
        }
        m_file.close();
        m_file.swap(next);
        m_counter = counter;
        m_currentSize = 0;
        return;
    }
}

// The open test is made under the lock too, so that a line never meets a stream that
// another thread is changing. A write that failed (a full disk) leaves its bytes waiting in
// the stream: its state is cleared and the next line tries again, and the size is taken only
// from a stream that could tell it, so that no failure starts a new file.
int FileAppender::write(const std::wstring& line)
{
    EnterCriticalSection(&m_lock);
    if (m_file.is_open()) {
        if (m_rotate && m_currentSize > m_maxSize)
            Rotate();
        m_file.clear();
        m_file << line;
        m_file.flush();
        const std::streamoff at = m_file.good() ? static_cast<std::streamoff>(m_file.tellp()) : -1;
        if (at >= 0)
            m_currentSize = static_cast<unsigned int>(at);
    }
    LeaveCriticalSection(&m_lock);
    return 0;
}
