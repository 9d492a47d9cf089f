/*
 * Picks the ring's write reports out of captured debugger output and folds them into totals and
 * peaks.
 */
#include "RingTrace.h"

#include <cwchar>

RingTrace ReadRingTrace(const std::vector<std::wstring>& debugOutput)
{
    RingTrace trace;
    for (const std::wstring& line : debugOutput) {
        int filled = 0, free = 0, length = 0, written = 0;
        // A line counts only if all four numbers parse, so other output and truncated reports are
        // skipped.
        if (swscanf(line.c_str(), L"After Write Filled Size=%d Free Size=%d Buffer Len=%d Write=%d", &filled, &free,
                    &length, &written) != 4)
            continue;
        trace.bytesWritten += written;
        ++trace.writes;
        if (filled > trace.highestFill)
            trace.highestFill = filled;
        if (free == 0)
            ++trace.fullWrites;
    }
    return trace;
}
