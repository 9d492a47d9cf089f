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

LogFile::LogFile(HANDLE handle, bool append) : m_handle(handle), m_append(append) {}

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

// How much arrived is read from the position, not only from the count the write reports:
// a write that fails on a full disk may have put part of the bytes into the file.
void LogFile::WriteWaiting()
{
    if (m_waiting.empty())
        return;
    const long long before = m_append ? Move(m_handle, FILE_END) : Move(m_handle, FILE_CURRENT);
    DWORD written = 0;
    WriteFile(m_handle, m_waiting.data(), static_cast<DWORD>(m_waiting.size()), &written, nullptr);
    const long long after = Move(m_handle, FILE_CURRENT);
    long long arrived = written;
    if (before >= 0 && after >= before)
        arrived = std::max(arrived, after - before);
    m_waiting.erase(0, static_cast<size_t>(std::min<long long>(arrived, static_cast<long long>(m_waiting.size()))));
}

bool LogFile::Waiting() const
{
    return !m_waiting.empty();
}

long long LogFile::Position() const
{
    return Move(m_handle, FILE_CURRENT);
}

long long LogFile::End()
{
    return Move(m_handle, FILE_END);
}

} // namespace Tavrin
