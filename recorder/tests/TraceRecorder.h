#pragma once
// While alive, collects the ring buffers' trace lines from the debug output of this process,
// without changing the code that sends them.

#include <string>
#include <vector>

#include "DebugOutputCapture.h"

class TraceRecorder {
public:
    // The ring buffers' lines, in order; other debug output is left out.
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        for (const std::wstring& text : m_capture.Texts())
            if (text.compare(0, 11, L"After Write") == 0)
                lines.push_back(text);
        return lines;
    }
    void Clear() { m_capture.Clear(); }

    static std::wstring Line(int filled, int freeBytes, int size, int written)
    {
        return L"After Write Filled Size=" + std::to_wstring(filled) + L" Free Size=" + std::to_wstring(freeBytes) +
               L" Buffer Len=" + std::to_wstring(size) + L" Write=" + std::to_wstring(written) + L"\n";
    }

private:
    DebugOutputCapture m_capture;
};
