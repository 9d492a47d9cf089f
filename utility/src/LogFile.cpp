#include "LogFile.h"

#include <algorithm>

namespace Tavrin {

namespace {

long long Move(HANDLE handle, DWORD from)
{
    LARGE_INTEGER zero = {};
    LARGE_INTEGER at;
    return SetFilePointerEx(handle, zero, &at, from) ? at.QuadPart : -1;
}

} // namespace

std::unique_ptr<LogFile> LogFile::Open(const std::wstring& path, Mode mode)
{
    const DWORD disposition = mode == Mode::Truncate ? CREATE_ALWAYS
                              : mode == Mode::Append ? OPEN_ALWAYS
                                                     : CREATE_NEW;
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<LogFile>(new LogFile(handle, mode != Mode::Truncate));
}

LogFile::LogFile(HANDLE handle, bool append) : m_handle(handle), m_append(append), m_position(0) {}

LogFile::~LogFile()
{
    WriteWaiting();
    CloseHandle(m_handle);
}

// What waits goes first, and room that has come back is seen before a line is dropped.
void LogFile::Write(const std::string& bytes)
{
    WriteWaiting();
    if (m_waiting.size() <= kMaxWaiting)
        m_waiting += bytes;
    WriteWaiting();
}

void LogFile::WriteWaiting()
{
    if (m_waiting.empty())
        return;
    // In the append modes every write goes to the end, wherever others have written meanwhile.
    const long long before = Move(m_handle, m_append ? FILE_END : FILE_CURRENT);
    const DWORD size = static_cast<DWORD>(std::min<size_t>(m_waiting.size(), MAXDWORD));
    DWORD written = 0;
    long long arrived = 0;
    if (WriteFile(m_handle, m_waiting.data(), size, &written, nullptr) && written == size) {
        arrived = written;
    } else {
        // A write that fails on a full disk may have put part of the bytes into the file
        // all the same: the position tells how much.
        const long long after = Move(m_handle, FILE_CURRENT);
        arrived = before >= 0 && after >= before ? std::max<long long>(written, after - before) : written;
        arrived = std::min<long long>(arrived, size);
    }
    m_position = before >= 0 ? before + arrived : -1;
    m_waiting.erase(0, static_cast<size_t>(arrived));
}

bool LogFile::Waiting() const
{
    return !m_waiting.empty();
}

long long LogFile::Position() const
{
    return m_position;
}

long long LogFile::End()
{
    m_position = Move(m_handle, FILE_END);
    return m_position;
}

} // namespace Tavrin
