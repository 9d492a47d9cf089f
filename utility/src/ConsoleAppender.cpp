/*
 * Writes each line to a stream that it only points to, so the stream must outlive the appender.
 */
#include "ConsoleAppender.h"

ConsoleAppender::ConsoleAppender(std::wostream& stream) : m_stream(&stream)
{
}

int ConsoleAppender::write(const std::wstring& line)
{
    *m_stream << line;
    m_stream->flush();
    return 0;
}

bool ConsoleAppender::open(Tavrin::OpenType)
{
    return true;
}

void ConsoleAppender::close()
{
}

bool ConsoleAppender::owned()
{
    return true;
}
