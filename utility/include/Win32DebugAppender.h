#pragma once
// Writes lines to the debugger through OutputDebugStringW.

#include "Appender.h"

class HOBWICK_API Win32DebugAppender : public Tavrin::Appender {
public:
    int write(const std::wstring& line) override;
    bool open(Tavrin::OpenType type) override;
    void close() override;
    bool owned() override;
};
