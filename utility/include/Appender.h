#pragma once
// Where the lines of Tavrin::Logger go.

#include <string>

#include "HobwickApi.h"

namespace Tavrin {

enum OpenType : int {
    OPEN_APPEND = 0,   // writes go to the end; an existing file counts towards the size limit
    OPEN_TRUNCATE = 1, // an existing file is emptied
};

class HOBWICK_API Appender {
public:
    virtual ~Appender();
    // Writes one line as it is (no line break is added). Returns 0.
    virtual int write(const std::wstring& line) = 0;
    virtual bool open(OpenType type) = 0;
    virtual void close() = 0;
    // True: the logger that holds the appender closes and destroys it when it is removed or
    // the logger closes.
    virtual bool owned() = 0;
};

} // namespace Tavrin
