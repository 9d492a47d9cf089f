/*
 * Copies a media sample into a plain record.
 */
#include "ReceivedSample.h"

ReceivedSample ReceivedSampleOf(IMediaSample* pSample)
{
    ReceivedSample record;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // The bytes are copied because the allocator can reuse the buffer once the sample is released;
    // only the filled part is taken, not the whole buffer.
    record.data.assign(pData, pData + pSample->GetActualDataLength());
    record.timeResult = pSample->GetTime(&record.start, &record.stop);
    record.syncPoint = pSample->IsSyncPoint() == S_OK;
    record.discontinuity = pSample->IsDiscontinuity() == S_OK;
    record.mediaTimeResult = pSample->GetMediaTime(&record.mediaStart, &record.mediaStop);
    record.bufferSize = pSample->GetSize();
    record.threadId = GetCurrentThreadId();
    return record;
}
