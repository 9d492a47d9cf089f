#pragma once
// Writes lines to a file in the user's code page, line breaks as CR LF, and, when asked,
// moves on to a new, time-stamped file once the current one has grown past a size limit. The
// base file keeps its name; every new file is named from the base path with
// "_%04d%02d%02d_%02d%02d%02d_%d" (local time of the change, change counter) put in front of
// the file name's last '.'. Other processes may read and write the file meanwhile.

#include <windows.h>

#include <memory>
#include <string>

#include "Appender.h"

namespace Tavrin {
class LogFile;
}

class HOBWICK_API FileAppender : public Tavrin::Appender {
public:
    FileAppender(const std::wstring& path, unsigned long maxSize, bool rotate);
    ~FileAppender() override;

    FileAppender(const FileAppender&) = delete;
    FileAppender& operator=(const FileAppender&) = delete;

    // A line that the disk has no room for waits and goes first at the next write; no part
    // of it is written twice. The file does not change while bytes wait.
    int write(const std::wstring& line) override;
    // OPEN_TRUNCATE empties an existing file; every other type appends. OPEN_APPEND counts
    // an existing file's size towards the limit, other values start counting at 0.
    bool open(Tavrin::OpenType type) override;
    void close() override;
    bool owned() override;

private:
    void Rotate();

    UINT m_codePage; // the user's, taken at construction
    std::wstring m_path;
    std::unique_ptr<Tavrin::LogFile> m_file; // null while closed
    unsigned int m_maxSize;
    bool m_rotate;
    unsigned int m_currentSize;
    int m_counter;
    CRITICAL_SECTION m_lock;
};
