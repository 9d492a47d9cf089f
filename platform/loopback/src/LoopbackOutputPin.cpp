/*
 * Sends captured sound downstream in buffers paced by the pin's own clock. By default the capture
 * fills m_fifo through m_timeline; the delivery thread started in Active drains it through
 * m_reader and stamps each buffer from a running count of frames. Delivery stays held until Run.
 * The filter's calls and the capture's failure callback change flags under m_stateLock and signal
 * m_hWake, upon which the thread looks at the flags again. Where both locks are held, m_stateLock
 * is taken inside m_pLock.
 */
#include "LoopbackOutputPin.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "CaptureFormat.h"

namespace {

// A buffer of 1024 frames, about 23 ms.
const long kDefaultBufferBytes = 1024 * kCaptureFrameBytes;
// Ten seconds: larger suggestions are cut to this, which bounds the memory they can claim.
const long kLargestBufferBytes = 10 * kCaptureRate * kCaptureFrameBytes;
const long kDefaultBufferCount = 6;
const REFERENCE_TIME kUnitsPerSecond = 10000000;

REFERENCE_TIME StreamTimeOf(ULONGLONG frames)
{
    return static_cast<REFERENCE_TIME>(frames / kCaptureRate * kUnitsPerSecond +
                                       frames % kCaptureRate * kUnitsPerSecond / kCaptureRate);
}

} // namespace

LoopbackOutputPin::LoopbackOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LoopbackCapture::Attempt attempt,
                                     LoopbackCapture::Timing timing)
    : CBaseOutputPin(L"LoopbackOutputPin", pFilter, pLock, phr, L"Capture"),
      m_fifo(PacedReader::FifoFramesFor(kDefaultBufferBytes / kCaptureFrameBytes)),
      m_timeline(&m_fifo),
      m_capture(attempt != nullptr
                    ? std::make_unique<LoopbackCapture>(std::move(attempt), [this](HRESULT hr) { OnCaptureGaveUp(hr); },
                                                        timing)
                    : std::make_unique<LoopbackCapture>(&m_timeline, [this](HRESULT hr) { OnCaptureGaveUp(hr); })),
      m_suggested{-1, -1, -1, -1},
      m_framesPerBuffer(kDefaultBufferBytes / kCaptureFrameBytes),
      m_reader(&m_fifo),
      m_hWake(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    if (m_hWake == nullptr && phr != nullptr) {
        *phr = E_OUTOFMEMORY;
    }
}

LoopbackOutputPin::~LoopbackOutputPin()
{
    // A filter let go without being stopped must not leave its threads running.
    if (m_hThread != nullptr) {
        LoopbackOutputPin::Inactive();
    }
    // Closed only once the delivery thread has ended, because that thread waits on this handle.
    if (m_hWake != nullptr) {
        CloseHandle(m_hWake);
    }
}

STDMETHODIMP LoopbackOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IAMStreamConfig)) {
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IAMBufferNegotiation)) {
        return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT LoopbackOutputPin::CheckMediaType(const CMediaType* pmt)
{
    return IsCaptureMediaType(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT LoopbackOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return MakeCaptureMediaType(pMediaType);
}

HRESULT LoopbackOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    ALLOCATOR_PROPERTIES wanted = *pRequest;
    long bytes = m_suggested.cbBuffer > 0 ? std::min(m_suggested.cbBuffer, kLargestBufferBytes) : kDefaultBufferBytes;
    // Cut to whole frames, but never below one: with 4-byte frames, 1002 bytes become 1000 and 3
    // become 4.
    bytes = std::max<long>(kCaptureFrameBytes, bytes - bytes % kCaptureFrameBytes);
    wanted.cbBuffer = bytes;
    // A suggested count wins even when it is below what downstream asked for; without one,
    // downstream's count is raised to at least the default.
    wanted.cBuffers = m_suggested.cBuffers > 0 ? m_suggested.cBuffers : std::max(wanted.cBuffers, kDefaultBufferCount);
    if (m_suggested.cbAlign > 0) {
        wanted.cbAlign = m_suggested.cbAlign;
    } else if (wanted.cbAlign <= 0) {
        wanted.cbAlign = 1;
    }
    if (m_suggested.cbPrefix >= 0) {
        wanted.cbPrefix = m_suggested.cbPrefix;
    }

    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // The frames per buffer below come from the size asked for, so a smaller grant is refused,
    // while a larger one just leaves room unused.
    if (actual.cbBuffer < bytes) {
        return E_FAIL;
    }
    CAutoLock lock(&m_stateLock);
    m_framesPerBuffer = bytes / static_cast<long>(kCaptureFrameBytes);
    return S_OK;
}

HRESULT LoopbackOutputPin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    size_t fifoFrames;
    {
        // Cleared before the capture starts, so a failure it reports straight away is not wiped
        // out. m_runCount may keep its value, as it is only compared for equality.
        CAutoLock lock(&m_stateLock);
        m_running = false;
        m_halted = false;
        m_stopping = false;
        m_captureFailure = S_OK;
        m_failureReported = false;
        m_framesDelivered = 0;
        fifoFrames = PacedReader::FifoFramesFor(static_cast<size_t>(m_framesPerBuffer));
    }
    m_fifo.Reset(fifoFrames);
    hr = m_capture->Start();
    if (SUCCEEDED(hr)) {
        m_hThread = CreateThread(nullptr, 0, &LoopbackOutputPin::ThreadProc, this, 0, nullptr);
        if (m_hThread == nullptr) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            m_capture->Stop();
        } else {
            // Buffers leave on time even on a busy machine.
            SetThreadPriority(m_hThread, THREAD_PRIORITY_HIGHEST);
        }
    }
    if (FAILED(hr)) {
        // Only the base class's part needs undoing here: no delivery thread exists on this path.
        CBaseOutputPin::Inactive();
    }
    return hr;
}

HRESULT LoopbackOutputPin::Inactive()
{
    {
        // The lock is given up before the wait below, since the delivery thread needs it to see
        // m_stopping; holding it on would block both for good.
        CAutoLock lock(&m_stateLock);
        m_stopping = true;
        m_running = false;
    }
    SetEvent(m_hWake);
    // Decommitting lets a delivery waiting for a free buffer go.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (m_hThread != nullptr) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_capture->Stop();
    return hr;
}

HRESULT LoopbackOutputPin::Run(REFERENCE_TIME)
{
    {
        CAutoLock lock(&m_stateLock);
        // The frame count carries on from before a pause, so time stamps continue where they left
        // off; only Active sets it back to zero.
        m_reader.Start(m_framesDelivered, static_cast<size_t>(m_framesPerBuffer));
        ++m_runCount;
        m_running = true;
        m_halted = false;
        m_discontinuity = true;
    }
    // What was captured while not running is not part of the stream.
    m_timeline.Restart(RealTimePacer::PerformanceCounterSeconds());
    SetEvent(m_hWake);
    return S_OK;
}

// Does not wait for a buffer already on its way: that one still goes out, and the thread sees the
// hold on its next pass.
void LoopbackOutputPin::HoldDelivery()
{
    {
        CAutoLock lock(&m_stateLock);
        m_running = false;
    }
    SetEvent(m_hWake);
}

DWORD WINAPI LoopbackOutputPin::ThreadProc(LPVOID pv)
{
    static_cast<LoopbackOutputPin*>(pv)->DeliverWhileActive();
    return 0;
}

void LoopbackOutputPin::DeliverWhileActive()
{
    for (;;) {
        bool stop = false;
        unsigned run = 0;
        HRESULT failure = S_OK;
        const DWORD waitMs = WaitBeforeNextBuffer(&stop, &run, &failure);
        if (stop) {
            return;
        }
        if (FAILED(failure)) {
            ReportCaptureFailure(failure);
            continue;
        }
        if (waitMs > 0) {
            // A signal given between the check and this wait is not lost, because the event stays
            // set until a wait consumes it. Either way the state is asked again before anything is
            // delivered.
            WaitForSingleObject(m_hWake, waitMs);
            continue;
        }
        // S_FALSE from downstream halts delivery just as an error does, and so does failing to get
        // a buffer.
        if (DeliverOneBuffer() != S_OK) {
            // A Run that came meanwhile has already asked for delivery afresh.
            CAutoLock lock(&m_stateLock);
            m_halted = run == m_runCount;
        }
    }
}

DWORD LoopbackOutputPin::WaitBeforeNextBuffer(bool* pStop, unsigned* pRun, HRESULT* pFailure)
{
    CAutoLock lock(&m_stateLock);
    *pStop = m_stopping;
    *pRun = m_runCount;
    if (m_stopping || !m_running || m_halted) {
        return INFINITE;
    }
    // Reached only while running, so a failure during a pause is reported after the next Run.
    // Marking it reported here makes later passes wait without end, and no buffer follows the end
    // of stream. The caller looks at the failure before the 0 returned.
    if (FAILED(m_captureFailure)) {
        if (m_failureReported) {
            return INFINITE;
        }
        m_failureReported = true;
        *pFailure = m_captureFailure;
        return 0;
    }
    return m_reader.MillisecondsUntilNextBuffer(m_framesDelivered);
}

HRESULT LoopbackOutputPin::DeliverOneBuffer()
{
    IMediaSample* pSample = nullptr;
    // This can block until downstream frees a buffer, so m_stateLock is not held; otherwise Run,
    // HoldDelivery and Inactive would be stuck behind it.
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    ULONGLONG first;
    long frames;
    bool discontinuity;
    {
        // Position, discontinuity flag and FIFO read belong together: a Run falling between them
        // would restart m_reader at a count that does not match this buffer. The count moves on
        // even if downstream then refuses the buffer.
        CAutoLock lock(&m_stateLock);
        first = m_framesDelivered;
        frames = std::min<long>(m_framesPerBuffer, pSample->GetSize() / static_cast<long>(kCaptureFrameBytes));
        discontinuity = m_discontinuity;
        m_discontinuity = false;
        m_framesDelivered += frames;
        m_reader.Fill(reinterpret_cast<short*>(pData), static_cast<size_t>(frames), first);
    }

    // Both ends come from the frame count rather than from adding a rounded length, so buffers
    // meet exactly and no error builds up: 1024-frame buffers run from 0 to 232199, then from
    // 232199 to 464399.
    REFERENCE_TIME start = StreamTimeOf(first);
    REFERENCE_TIME stop = StreamTimeOf(first + frames);
    pSample->SetTime(&start, &stop);
    pSample->SetSyncPoint(TRUE);
    pSample->SetDiscontinuity(discontinuity);
    // The full length holds even when the FIFO ran short, as Fill pads the rest with silence.
    pSample->SetActualDataLength(frames * static_cast<long>(kCaptureFrameBytes));
    hr = Deliver(pSample);
    pSample->Release();
    return hr;
}

// Only records the failure; the delivery thread reports it.
void LoopbackOutputPin::OnCaptureGaveUp(HRESULT hr)
{
    {
        CAutoLock lock(&m_stateLock);
        m_captureFailure = hr;
    }
    SetEvent(m_hWake);
}

// Called on the delivery thread between buffers and without m_stateLock, so the end of stream
// cannot overtake a buffer still being delivered.
void LoopbackOutputPin::ReportCaptureFailure(HRESULT hr)
{
    DeliverEndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
}

STDMETHODIMP LoopbackOutputPin::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    // The capture format is the only one, so accepting it changes nothing.
    return IsCaptureMediaType(*pmt) ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

// The caller owns the returned block and frees it, format data included, with DeleteMediaType.
STDMETHODIMP LoopbackOutputPin::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    if (ppmt == nullptr) {
        return E_POINTER;
    }
    CMediaType type;
    HRESULT hr = MakeCaptureMediaType(&type);
    if (FAILED(hr)) {
        return hr;
    }
    *ppmt = CreateMediaType(&type);
    return *ppmt != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LoopbackOutputPin::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    if (piCount == nullptr || piSize == nullptr) {
        return E_POINTER;
    }
    *piCount = 1;
    *piSize = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP LoopbackOutputPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    if (ppmt == nullptr || pSCC == nullptr) {
        return E_POINTER;
    }
    if (iIndex < 0) {
        return E_INVALIDARG;
    }
    if (iIndex > 0) {
        return S_FALSE;
    }
    HRESULT hr = GetFormat(ppmt);
    if (FAILED(hr)) {
        return hr;
    }
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    caps.guid = MEDIATYPE_Audio;
    // Equal minimum and maximum values tell the caller that there is nothing to choose.
    caps.MinimumChannels = caps.MaximumChannels = kCaptureChannels;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = kCaptureBits;
    caps.BitsPerSampleGranularity = 1;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = kCaptureRate;
    caps.SampleFrequencyGranularity = 1;
    std::memcpy(pSCC, &caps, sizeof(caps));
    return S_OK;
}

STDMETHODIMP LoopbackOutputPin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* pprop)
{
    if (pprop == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (IsConnected() && !IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // Kept even if applying it below fails. Without a connection it simply waits for
    // DecideBufferSize to use it when one is made.
    m_suggested = *pprop;
    if (!IsConnected() || m_pAllocator == nullptr) {
        return S_OK;
    }
    ALLOCATOR_PROPERTIES request;
    // Zeroed first because an input pin may leave the structure untouched, having no requirements;
    // its result is ignored for the same reason.
    std::memset(&request, 0, sizeof(request));
    m_pInputPin->GetAllocatorRequirements(&request);
    HRESULT hr = DecideBufferSize(m_pAllocator, &request);
    if (SUCCEEDED(hr)) {
        // Downstream has to hear of the changed allocator; FALSE means that it may alter the
        // samples in place.
        hr = m_pInputPin->NotifyAllocator(m_pAllocator, FALSE);
    }
    return hr;
}

STDMETHODIMP LoopbackOutputPin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* pprop)
{
    if (pprop == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    // Answers with what the allocator really uses, not with the suggestion, so there is nothing to
    // tell before one is agreed on.
    if (m_pAllocator == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->GetProperties(pprop);
}
