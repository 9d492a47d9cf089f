#pragma once
// Writes lines to a wide output stream that the caller owns (the console, usually).

#include <ostream>

#include "Appender.h"

class HOBWICK_API ConsoleAppender : public Tavrin::Appender {
public:
    explicit ConsoleAppender(std::wostream& stream);

    int write(const std::wstring& line) override;
    bool open(Tavrin::OpenType type) override;
    void close() override;
    bool owned() override;

private:
    std::wostream* m_stream;
};
