#include "FileAppender.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "LogFile.h"
#include "TextFileBytes.h"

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

// A file past 4 GiB counts as the largest size the limit can name, not as what is left of
// it in 32 bits.
unsigned int SizeCount(long long size)
{
    return static_cast<unsigned int>(std::min<long long>(size, UINT_MAX));
}

} // namespace

FileAppender::FileAppender(const std::wstring& path, unsigned long maxSize, bool rotate)
    : m_codePage(GetACP()),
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

bool FileAppender::open(Tavrin::OpenType type)
{
    close();
    m_file = Tavrin::LogFile::Open(m_path, type == Tavrin::OPEN_TRUNCATE ? Tavrin::LogFile::Mode::Truncate
                                                                        : Tavrin::LogFile::Mode::Append);
    if (!m_file)
        return false;
    // Only OPEN_APPEND counts what the file holds; the size of a file written before this
    // open must not count either, or the first line would change file at once.
    m_currentSize = 0;
    if (type == Tavrin::OPEN_APPEND) {
        const long long end = m_file->End();
        m_currentSize = end > 0 ? SizeCount(end) : 0;
    }
    return true;
}

void FileAppender::close()
{
    m_file.reset();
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
        // Made new, never emptied: a name that exists belongs to another appender or
        // program on the same base name, and the next counter is tried.
        std::unique_ptr<Tavrin::LogFile> next =
            Tavrin::LogFile::Open(RotatedName(m_path, now, counter), Tavrin::LogFile::Mode::CreateNew);
        if (!next) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return;
        }
        m_file = std::move(next);
        m_counter = counter;
        m_currentSize = 0;
        return;
    }
}

// The open test is made under the lock too, so that a line never meets a file that another
// thread is changing. Bytes that wait for room on a full disk belong to the current file:
// it changes only once they are written, and the size is taken only where the system could
// tell it, so that no failure starts a new file.
int FileAppender::write(const std::wstring& line)
{
    EnterCriticalSection(&m_lock);
    if (m_file) {
        if (m_rotate && m_currentSize > m_maxSize && !m_file->Waiting())
            Rotate();
        m_file->Write(Tavrin::TextFileBytes(line, m_codePage));
        const long long at = m_file->Position();
        if (at >= 0)
            m_currentSize = SizeCount(at);
    }
    LeaveCriticalSection(&m_lock);
    return 0;
}
