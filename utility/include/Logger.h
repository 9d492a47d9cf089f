#pragma once
// The library's general logger: filters messages by level, prefixes each with a time stamp
// and the level's name, and hands the line to every appender in its list.
// A line is: time text, " - ", level name, " - ", message text (no line break is added).
//
// Streamed messages:
//     logger << Tavrin::LOG_INFO << L"opened " << path << L"\n";
//     logger.endMessage();
// operator<< enters the logger's lock (thread-safe loggers) and endMessage leaves it, so
// every streamed message must be ended on the thread that began it.

#include <windows.h>

#include <list>
#include <sstream>
#include <string>

#include "Appender.h"
#include "HobwickApi.h"

namespace Tavrin {

enum LogLevel : int {
    LOG_OFF = 0,
    LOG_FATAL = 1,
    LOG_ERROR = 2,
    LOG_WARNING = 3,
    LOG_INFO = 4,
    LOG_DEBUG = 5,
    LOG_TRACE = 6,
};

class HOBWICK_API Logger {
public:
    Logger();
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // timeFormat is a wcsftime format; empty gives an empty time text. False when the logger
    // is open already (nothing changes then).
    bool open(bool threadSafe, LogLevel level, const std::wstring& timeFormat);
    // Closes and destroys the owned appenders and drops the others. False when not open.
    bool close();
    bool isOpen();

    // printf-style message (msvcrt's wide format: %s takes a wide string). Returns the
    // number of characters formatted, 0 when the message is dropped.
    int log(LogLevel level, const wchar_t* format, ...);

    // Begins a streamed message of the given level; end it with endMessage.
    std::wostringstream& operator<<(LogLevel level);
    // Ends the streamed message: logs it if its level passes and leaves the lock that
    // operator<< entered. Returns 0.
    int endMessage();

    // Returns the level in force before.
    LogLevel setLogLevel(LogLevel level);
    LogLevel getLogLevel();

    // Each addition gets a handle of its own, never 0 and never given again by this logger
    // (so the same appender added twice has two). 0 only when the handles are used up.
    int addAppender(Appender* appender);
    bool removeAppender(int handle);
    // Create, open and add an appender of their kind; 0 when it cannot be opened.
    int addDebugAppender();
    int addConsoleAppender(std::wostream& stream);
    int addFileAppender(const std::wstring& path, OpenType openType, unsigned long maxSize,
                        bool rotate);

private:
    int _flush();
    void _lock();
    void _unlock();
    int _doLog(LogLevel level, const wchar_t* text);
    bool _passes(LogLevel level) const;
    int _addOpened(Appender* appender, OpenType openType);
    static void _dispose(Appender* appender);

    std::wstring m_timeFormat;
    LogLevel m_level;
    LogLevel m_pendingLevel;
    std::wostringstream m_stream;
    struct Entry {
        int handle;
        Appender* appender;
    };

    std::list<Entry> m_appenders;
    int m_lastHandle;
    bool m_threadSafe;
    bool m_open;
    CRITICAL_SECTION m_lock;
};

} // namespace Tavrin
