/*
 * Feeds a graph with prepared PCM samples, from a thread or from the caller. The thread starts
 * when the pin goes active, waits on m_hRun until Run, copies the queue and passes the entries in
 * turn to DeliverSample, the method a manual caller uses too. The pin takes its type, buffer
 * settings and queue from the filter. m_mutex guards the queue and the results, which the thread
 * and the test share.
 */
#include "PcmSource.h"

#include <cstring>
#include <new>

SourceSample TimedSample(const std::vector<BYTE>& data, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    SourceSample sample;
    sample.data = data;
    sample.hasTime = true;
    sample.start = start;
    sample.stop = stop;
    return sample;
}

PcmSourcePin::PcmSourcePin(PcmSource* pSource, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"PcmSourcePin", pSource, pLock, phr, L"Out"), m_pSource(pSource)
{
}

HRESULT PcmSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return pMediaType->Set(m_pSource->m_type);
}

HRESULT PcmSourcePin::CheckMediaType(const CMediaType* pmt)
{
    return m_pSource->m_type == *pmt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties)
{
    pProperties->cbBuffer = m_pSource->m_options.bufferSize;
    pProperties->cBuffers = m_pSource->m_options.bufferCount;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may settle on other sizes than asked. A smaller buffer fails the connection,
    // since a sample of bufferSize bytes, 4096 by default, would not fit.
    return actual.cbBuffer < pProperties->cbBuffer ? E_FAIL : S_OK;
}

HRESULT PcmSourcePin::Active()
{
    // The base class commits the allocator, so it must come before the thread that takes buffers.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr) || !m_pSource->m_options.automatic) {
        return hr;
    }
    // An earlier Inactive left the flag true; a thread started with it set would deliver nothing.
    m_bStop = false;
    m_hRun = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = CreateThread(nullptr, 0, &PcmSourcePin::ThreadProc, this, 0, nullptr);
    return m_hThread != nullptr ? S_OK : E_FAIL;
}

HRESULT PcmSourcePin::Run(REFERENCE_TIME)
{
    if (m_hRun != nullptr) {
        SetEvent(m_hRun);
    }
    return S_OK;
}

HRESULT PcmSourcePin::Inactive()
{
    // Set before m_hRun is signalled: a thread that never saw Run wakes, finds the flag and
    // delivers neither samples nor end of stream.
    m_bStop = true;
    if (m_hRun != nullptr) {
        SetEvent(m_hRun);
    }
    // Decommitting releases a thread that waits for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (m_hThread != nullptr) {
        // The wait comes after the decommit, and m_hRun is closed only once the thread that waits
        // on it has ended.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hRun != nullptr) {
        CloseHandle(m_hRun);
        m_hRun = nullptr;
    }
    return hr;
}

DWORD WINAPI PcmSourcePin::ThreadProc(LPVOID pv)
{
    static_cast<PcmSourcePin*>(pv)->DeliverAll();
    return 0;
}

void PcmSourcePin::DeliverAll()
{
    WaitForSingleObject(m_hRun, INFINITE);
    m_pSource->m_deliveryThreadId = GetCurrentThreadId();
    std::vector<SourceSample> samples;
    {
        std::lock_guard<std::mutex> lock(m_pSource->m_mutex);
        // The copy lets downstream calls run without the lock, so QueueSample and DeliveryResults
        // do not wait for a blocked delivery. Samples queued later are left out of this run.
        samples = m_pSource->m_samples;
    }
    for (const SourceSample& sample : samples) {
        if (m_bStop) {
            return;
        }
        HRESULT hr = m_pSource->DeliverSample(sample);
        {
            std::lock_guard<std::mutex> lock(m_pSource->m_mutex);
            m_pSource->m_results.push_back(hr);
        }
        // S_FALSE from downstream ends the run as a failure does: that result is the last one
        // kept, and no end of stream follows.
        if (hr != S_OK) {
            m_pSource->m_finished = true;
            return;
        }
    }
    if (!m_bStop && m_pSource->m_options.endOfStream) {
        DeliverEndOfStream();
    }
    m_pSource->m_finished = true;
}

PcmSource::PcmSource(const Options& options)
    : CBaseFilter(L"PcmSource", nullptr, &m_lock, GUID_NULL), m_options(options), m_pin(this, &m_lock, nullptr)
{
    CreateAudioMediaType(&m_options.format, &m_type, TRUE);
    if (m_options.formatLength < sizeof(WAVEFORMATEX)) {
        m_type.SetFormat(reinterpret_cast<const BYTE*>(&m_options.format), m_options.formatLength);
    }
}

PcmSource* PcmSource::Create(const Options& options)
{
    auto* pSource = new PcmSource(options);
    pSource->AddRef();
    return pSource;
}

PcmSource* PcmSource::CreateManual()
{
    Options manual;
    manual.automatic = false;
    return Create(manual);
}

CBasePin* PcmSource::GetPin(int n)
{
    return n == 0 ? &m_pin : nullptr;
}

void PcmSource::QueueSample(const SourceSample& sample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.push_back(sample);
}

HRESULT PcmSource::DeliverSample(const SourceSample& sample)
{
    IMediaSample* pSample = nullptr;
    DWORD flags = m_options.waitForBuffer ? 0 : AM_GBF_NOWAIT;
    HRESULT hr = m_pin.GetDeliveryBuffer(&pSample, nullptr, nullptr, flags);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    size_t length = sample.data.size();
    // Data that exceeds the buffer is refused, not split: 5000 bytes against a 4096-byte buffer
    // give E_INVALIDARG, and the buffer goes back to the allocator.
    if (length > static_cast<size_t>(pSample->GetSize())) {
        pSample->Release();
        return E_INVALIDARG;
    }
    // data() of an empty vector may be null, which memcpy does not allow even for zero bytes.
    if (length != 0) {
        std::memcpy(pData, sample.data.data(), length);
    }
    pSample->SetActualDataLength(static_cast<long>(length));
    REFERENCE_TIME start = sample.start;
    REFERENCE_TIME stop = sample.stop;
    // Null pointers mark the sample as having no time, which differs from a time of 0 to 0.
    // SetTime takes non-const pointers, hence the local copies.
    pSample->SetTime(sample.hasTime ? &start : nullptr, sample.hasTime ? &stop : nullptr);
    pSample->SetSyncPoint(sample.syncPoint);
    pSample->SetDiscontinuity(sample.discontinuity);
    LONGLONG mediaStart = sample.mediaStart;
    LONGLONG mediaStop = sample.mediaStop;
    pSample->SetMediaTime(sample.hasMediaTime ? &mediaStart : nullptr, sample.hasMediaTime ? &mediaStop : nullptr);
    hr = m_pin.Deliver(pSample);
    pSample->Release();
    return hr;
}

HRESULT PcmSource::DeliverBytes(const std::vector<BYTE>& data)
{
    SourceSample sample;
    sample.data = data;
    return DeliverSample(sample);
}

std::vector<HRESULT> PcmSource::DeliveryResults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_results;
}
