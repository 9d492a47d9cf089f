#pragma once
// What the recording graph's ring buffer reported while a test watched: it sends a line to
// the debugger after every write, "After Write Filled Size=F Free Size=R Buffer Len=L
// Write=W".

#include <string>
#include <vector>

struct RingTrace {
    long long bytesWritten = 0; // every Write, summed
    int writes = 0;
    int highestFill = 0;        // the largest fill after a write
    int fullWrites = 0;         // writes after which the ring was full: older bytes were dropped

    // Seconds of capture-format PCM (176,400 bytes a second) written.
    double Seconds() const { return bytesWritten / 176400.0; }
};

RingTrace ReadRingTrace(const std::vector<std::wstring>& debugOutput);
