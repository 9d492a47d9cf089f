/*
 * Implements a source filter with one output pin and no streaming thread. The constructor builds
 * the single media type that the pin offers and accepts, and connecting sets the allocator's
 * buffer size and count. Push and PushTimed both go through Deliver, which fills a buffer and
 * hands it downstream on the caller's thread. The Send methods call the connected input pin
 * directly, also on that thread.
 */
#include "TestPcmSource.h"

#include <cstring>

// {6A0C1E52-2B1D-4F0B-9C55-7E1A3F2D8B01}
static const CLSID CLSID_TestPcmSource = {
    0x6a0c1e52, 0x2b1d, 0x4f0b, {0x9c, 0x55, 0x7e, 0x1a, 0x3f, 0x2d, 0x8b, 0x01}};

class TestPcmSource::Pin : public CBaseOutputPin {
public:
    Pin(TestPcmSource* filter, HRESULT* phr)
        : CBaseOutputPin(L"TestPcmSource pin", filter, &filter->m_lock, phr, L"Out"),
          m_source(filter)
    {
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // The comparison covers the format block too, so a type that differs in one format field
        // is refused.
        return *pmt == m_source->m_type ? S_OK : S_FALSE;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override
    {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        return pmt->Set(m_source->m_type);
    }

    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override
    {
        request->cbBuffer = m_source->m_bufferSize;
        request->cBuffers = m_source->m_bufferCount;
        // Zero means that no alignment was asked for, and 1 leaves the buffers unconstrained.
        if (request->cbAlign == 0)
            request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        HRESULT hr = alloc->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        // An allocator may succeed and still grant smaller buffers than requested, so the granted
        // size has to be compared.
        return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
    }

private:
    TestPcmSource* m_source;
};

TestPcmSource::TestPcmSource(WORD bitsPerSample, DWORD samplesPerSec, WORD channels,
                             long bufferSize, long bufferCount, ULONG formatLength)
    : CBaseFilter(L"TestPcmSource", nullptr, &m_lock, CLSID_TestPcmSource),
      m_bufferSize(bufferSize),
      m_bufferCount(bufferCount),
      m_pin(nullptr)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSec;
    format.wBitsPerSample = bitsPerSample;
    // For 16 bits and 2 channels this is 2 * 16 / 8 = 4 bytes per frame, and at 44100 frames per
    // second the next line gives 176400 bytes per second.
    format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = samplesPerSec * format.nBlockAlign;
    m_type.SetType(&MEDIATYPE_Audio);
    m_type.SetSubtype(&MEDIASUBTYPE_PCM);
    m_type.SetFormatType(&FORMAT_WaveFormatEx);
    m_type.SetSampleSize(format.nBlockAlign);
    // SetFormat copies this many bytes from the local structure, so the length must not exceed its
    // size. With 0 the type has a format type but no format block.
    if (formatLength > 0)
        m_type.SetFormat(reinterpret_cast<const BYTE*>(&format), formatLength);
    HRESULT hr = S_OK;
    m_pin = new Pin(this, &hr);
}

TestPcmSource::~TestPcmSource()
{
    delete m_pin;
}

CBasePin* TestPcmSource::GetPin(int n)
{
    return n == 0 ? m_pin : nullptr;
}

IPin* TestPcmSource::Output()
{
    return m_pin;
}

HRESULT TestPcmSource::Push(const std::vector<BYTE>& bytes)
{
    return Deliver(bytes, nullptr, nullptr);
}

HRESULT TestPcmSource::PushTimed(const std::vector<BYTE>& bytes, REFERENCE_TIME start,
                                 REFERENCE_TIME stop)
{
    return Deliver(bytes, &start, &stop);
}

// Returns what the downstream pin answered, or the error that prevented delivery. Without a start
// time the sample goes out with no times set.
HRESULT TestPcmSource::Deliver(const std::vector<BYTE>& bytes, REFERENCE_TIME* start,
                               REFERENCE_TIME* stop)
{
    IMediaSample* sample = nullptr;
    HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The sample has to be released on this path as well, or its buffer would never return to the
    // allocator.
    if (static_cast<long>(bytes.size()) > sample->GetSize()) {
        sample->Release();
        return E_INVALIDARG;
    }
    // An empty vector may have a null data pointer, so the copy is skipped; a sample of length 0
    // is still delivered.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    // Without this, downstream would not see how many bytes of the buffer are valid.
    sample->SetActualDataLength(static_cast<long>(bytes.size()));
    if (start != nullptr)
        sample->SetTime(start, stop);
    hr = m_pin->Deliver(sample);
    // This drops only the source's own reference. A filter that keeps the sample holds another,
    // and the buffer stays unavailable until that one is released.
    sample->Release();
    return hr;
}

HRESULT TestPcmSource::SendEndOfStream()
{
    // The pin must be connected, here and in the two flush calls, since the peer is used without a
    // check.
    return m_pin->GetConnected()->EndOfStream();
}

HRESULT TestPcmSource::SendBeginFlush()
{
    return m_pin->GetConnected()->BeginFlush();
}

HRESULT TestPcmSource::SendEndFlush()
{
    return m_pin->GetConnected()->EndFlush();
}
