#pragma once
// What a test consumer keeps of each sample that reaches it.

#include <streams.h>

#include <vector>

struct ReceivedSample {
    std::vector<BYTE> data;
    HRESULT timeResult = S_OK; // GetTime's result
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    HRESULT mediaTimeResult = S_OK; // GetMediaTime's result
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    long bufferSize = 0; // the buffer's, not the data's
    DWORD threadId = 0;
};

// The sample's bytes, times, flags and buffer size, with the calling thread.
ReceivedSample ReceivedSampleOf(IMediaSample* pSample);
