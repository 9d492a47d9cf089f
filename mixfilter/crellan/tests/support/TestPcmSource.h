#pragma once
// A PCM source whose samples the test pushes one by one from its own thread, so that the
// order of arrival at the mixer's inputs is exactly the order of the calls. Pushes never
// wait: when every buffer of the source is held downstream, Push says VFW_E_TIMEOUT.

#include <streams.h>

#include <vector>

class TestPcmSource : public CBaseFilter {
public:
    // A WAVEFORMATEX type with these values; `formatLength` below 18 cuts the block short.
    TestPcmSource(WORD bitsPerSample, DWORD samplesPerSec, WORD channels, long bufferSize,
                  long bufferCount, ULONG formatLength = sizeof(WAVEFORMATEX));
    ~TestPcmSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    IPin* Output();
    const CMediaType& Type() const { return m_type; }

    HRESULT Push(const std::vector<BYTE>& bytes);
    HRESULT PushTimed(const std::vector<BYTE>& bytes, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT SendEndOfStream();
    HRESULT SendBeginFlush();
    HRESULT SendEndFlush();

private:
    class Pin;

    HRESULT Deliver(const std::vector<BYTE>& bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop);

    CCritSec m_lock;
    CMediaType m_type;
    long m_bufferSize;
    long m_bufferCount;
    Pin* m_pin;
};
