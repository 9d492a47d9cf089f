#pragma once
// A log file written in bytes through a handle of its own. What the file does not take (a
// full disk) waits, in order, and goes first at the next write: a line either arrives whole
// or the part that reached the file is never written again.

#include <windows.h>

#include <memory>
#include <string>

namespace Tavrin {

class LogFile {
public:
    enum class Mode {
        Truncate,  // created or emptied; writes go to the position
        Append,    // created when missing; every write goes to the end
        CreateNew, // made new, never an existing file; every write goes to the end
    };

    // Null when the file does not open; the thread's last-error value is then the one that
    // the open set. Others may read and write the file meanwhile.
    static std::unique_ptr<LogFile> Open(const std::wstring& path, Mode mode);
    // Tries once more to write what waits, then closes the file.
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Queues bytes behind those that wait and writes as many as the file takes. While more
    // than kMaxWaiting bytes wait, new bytes are dropped whole, so that a disk that stays
    // full cannot take all memory.
    void Write(const std::string& bytes);
    // True while bytes of an earlier write wait for room.
    bool Waiting() const;
    // The position after the last write (in the append modes the file's size then), 0 before
    // the first; -1 when the system could not tell it.
    long long Position() const;
    // Moves to the end and returns the file's size; -1 when the system cannot tell it.
    long long End();

    static constexpr size_t kMaxWaiting = 1 << 20;

private:
    LogFile(HANDLE handle, bool append);
    void WriteWaiting();

    HANDLE m_handle;
    bool m_append;
    long long m_position;
    std::string m_waiting;
};

} // namespace Tavrin
