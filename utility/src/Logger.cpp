#include "Logger.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <new>

#include "ConsoleAppender.h"
#include "FileAppender.h"
#include "Win32DebugAppender.h"

namespace Tavrin {

namespace {

const wchar_t* const kLevelNames[] = {L"", L"FATAL", L"ERROR", L"WARNING",
                                      L"INFO", L"DEBUG", L"TRACE"};

std::wstring TimeText(const std::wstring& format)
{
    if (format.empty())
        return std::wstring();
    const time_t now = time(nullptr);
    const tm* local = localtime(&now);
    wchar_t text[128];
    if (!local || wcsftime(text, 128, format.c_str(), local) == 0)
        return std::wstring();
    return text;
}

} // namespace

Logger::Logger()
    : m_level(LOG_OFF), m_pendingLevel(LOG_OFF), m_lastHandle(0), m_threadSafe(false), m_open(false)
{
}

// A logger that was never opened still owns the appenders its add functions made.
Logger::~Logger()
{
    close();
    for (const Entry& entry : m_appenders) {
        if (entry.appender && entry.appender->owned())
            _dispose(entry.appender);
    }
    m_appenders.clear();
}

bool Logger::open(bool threadSafe, LogLevel level, const std::wstring& timeFormat)
{
    if (m_open)
        return false;
    m_level = level;
    m_threadSafe = threadSafe;
    m_timeFormat = timeFormat;
    if (m_threadSafe)
        InitializeCriticalSection(&m_lock);
    m_open = true;
    return true;
}

bool Logger::close()
{
    if (!m_open)
        return false;
    _lock();
    for (const Entry& entry : m_appenders) {
        if (entry.appender && entry.appender->owned())
            _dispose(entry.appender);
    }
    m_appenders.clear();
    _unlock();
    if (m_threadSafe)
        DeleteCriticalSection(&m_lock);
    m_threadSafe = false;
    m_open = false;
    return true;
}

bool Logger::isOpen()
{
    return m_open;
}

// Levels without a name (0 and below, above 6) would pass every threshold through the
// signed comparison; they are dropped instead.
bool Logger::_passes(LogLevel level) const
{
    return level >= LOG_FATAL && level <= LOG_TRACE && level <= m_level;
}

// msvcrt's own measuring and formatting functions, so both agree on the format (%s takes a
// wide string) whatever stdio MinGW maps the standard names to.
int Logger::log(LogLevel level, const wchar_t* format, ...)
{
    if (!format || !_passes(level))
        return 0;
    va_list args;
    va_start(args, format);
    const int length = _vscwprintf(format, args);
    va_end(args);
    if (length < 0)
        return 0;
    const size_t size = static_cast<size_t>(length) + 1;
    auto* text = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)));
    if (!text)
        return 0;
    va_start(args, format);
    _vsnwprintf(text, size, format, args);
    va_end(args);
    text[length] = L'\0';

    _lock();
    _doLog(level, text);
    _unlock();
    free(text);
    return length;
}

// The logger's users never see an appender's failure, nor a failure to build the line.
int Logger::_doLog(LogLevel level, const wchar_t* text)
{
    try {
        const std::wstring line =
            TimeText(m_timeFormat) + L" - " + kLevelNames[level] + L" - " + text;
        for (const Entry& entry : m_appenders) {
            if (entry.appender)
                entry.appender->write(line);
        }
    } catch (...) {
    }
    return 0;
}

std::wostringstream& Logger::operator<<(LogLevel level)
{
    _lock();
    m_pendingLevel = level;
    return m_stream;
}

int Logger::_flush()
{
    int result = 0;
    if (_passes(m_pendingLevel))
        result = _doLog(m_pendingLevel, m_stream.str().c_str());
    m_pendingLevel = m_level;
    m_stream.str(std::wstring());
    m_stream.clear();
    return result;
}

int Logger::endMessage()
{
    const int result = _flush();
    _unlock();
    return result;
}

void Logger::_lock()
{
    if (m_threadSafe)
        EnterCriticalSection(&m_lock);
}

void Logger::_unlock()
{
    if (m_threadSafe)
        LeaveCriticalSection(&m_lock);
}

LogLevel Logger::setLogLevel(LogLevel level)
{
    _lock();
    const LogLevel previous = m_level;
    m_level = level;
    _unlock();
    return previous;
}

LogLevel Logger::getLogLevel()
{
    return m_level;
}

// Handles are counted, not taken from the pointer: a pointer cut to an int could be 0 or
// the same for two appenders, and one removal would then take the wrong one.
int Logger::addAppender(Appender* appender)
{
    _lock();
    int handle = 0;
    if (m_lastHandle < INT_MAX) {
        handle = ++m_lastHandle;
        m_appenders.push_back({handle, appender});
    }
    _unlock();
    return handle;
}

bool Logger::removeAppender(int handle)
{
    _lock();
    bool found = false;
    for (auto it = m_appenders.begin(); it != m_appenders.end(); ++it) {
        if (it->handle == handle) {
            if (it->appender && it->appender->owned())
                _dispose(it->appender);
            m_appenders.erase(it);
            found = true;
            break;
        }
    }
    _unlock();
    return found;
}

void Logger::_dispose(Appender* appender)
{
    appender->close();
    delete appender;
}

int Logger::_addOpened(Appender* appender, OpenType openType)
{
    if (!appender)
        return 0;
    if (!appender->open(openType)) {
        delete appender;
        return 0;
    }
    const int handle = addAppender(appender);
    if (!handle)
        _dispose(appender);
    return handle;
}

int Logger::addDebugAppender()
{
    return _addOpened(new (std::nothrow) Win32DebugAppender(), OPEN_APPEND);
}

int Logger::addConsoleAppender(std::wostream& stream)
{
    return _addOpened(new (std::nothrow) ConsoleAppender(stream), OPEN_APPEND);
}

int Logger::addFileAppender(const std::wstring& path, OpenType openType,
                            unsigned long maxSize, bool rotate)
{
    return _addOpened(new (std::nothrow) FileAppender(path, maxSize, rotate), openType);
}

} // namespace Tavrin
