/*
 * Builds and runs real filter graphs for tests, feeds pins with samples and records what a Sample
 * Grabber receives. A test enters COM first, creates a TestGraph and checks Created before using
 * it, then adds filters, connects pins and changes state. A grabber from CreateAudioGrabber calls
 * its GrabberRecorder on a streaming thread while the test reads from its own, so one mutex guards
 * the recorder's data. SampleFactory serves tests that push samples into a pin without a running
 * graph.
 */
#include "GraphTesting.h"

#include <cstring>
#include <cwchar>

#include "PcmBytes.h"

// Release returns the count left after the extra reference is dropped. The answer is only as good
// as that return value: a GrabberRecorder reads as 1 at any time.
ULONG RefCount(IUnknown* pUnknown)
{
    pUnknown->AddRef();
    return pUnknown->Release();
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// Takes over the caller's reference to the enumeration. Each moniker is only lent to visit, which
// must AddRef one it wants to keep.
void ForEachMoniker(IEnumMoniker* pEnum, const std::function<void(IMoniker*)>& visit)
{
    IMoniker* pMoniker = nullptr;
    while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
        visit(pMoniker);
        pMoniker->Release();
    }
    pEnum->Release();
}

std::wstring MonikerString(IMoniker* pMoniker, LPCWSTR name)
{
    std::wstring text;
    IPropertyBag* pBag = nullptr;
    if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
        return text;
    }
    VARIANT value;
    // Initialised so that VariantClear below is valid even when Read fails. The text is copied out
    // before the clear frees the BSTR.
    VariantInit(&value);
    if (SUCCEEDED(pBag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) {
        text = value.bstrVal;
    }
    VariantClear(&value);
    pBag->Release();
    return text;
}

TestGraph::TestGraph()
{
    m_hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                            reinterpret_cast<void**>(&m_pGraph));
    // m_hr keeps the first failure. If only the media control is missing, the graph stays set and
    // Close releases it.
    if (SUCCEEDED(m_hr)) {
        m_hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    }
}

TestGraph::~TestGraph()
{
    Close();
}

// The order matters: stop through the control, stop any filter left over, and only then release
// the graph. The pointers are cleared, so the destructor may follow an explicit Close.
void TestGraph::Close()
{
    if (m_pControl != nullptr) {
        m_pControl->Stop();
        m_pControl->Release();
        m_pControl = nullptr;
    }
    if (m_pGraph != nullptr) {
        StopEveryFilter();
        m_pGraph->Release();
        m_pGraph = nullptr;
    }
}

void TestGraph::StopEveryFilter()
{
    // When Run fails half-way, Wine's graph believes it is stopped and leaves the filters
    // it had paused as they are; they cannot leave the graph until they stop.
    IEnumFilters* pFilters = nullptr;
    if (FAILED(m_pGraph->EnumFilters(&pFilters))) {
        return;
    }
    IBaseFilter* pFilter = nullptr;
    while (pFilters->Next(1, &pFilter, nullptr) == S_OK) {
        pFilter->Stop();
        pFilter->Release();
    }
    pFilters->Release();
}

HRESULT TestGraph::Add(IBaseFilter* pFilter, LPCWSTR name)
{
    return m_pGraph->AddFilter(pFilter, name);
}

HRESULT TestGraph::Connect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt)
{
    // ConnectDirect puts no other filter between the two pins. With a null type the pins settle
    // one themselves.
    return m_pGraph->ConnectDirect(pOut, pIn, pmt);
}

// The graph's Disconnect breaks only the side it is given, so it is called for each end.
// ConnectedTo returns a reference, which keeps the other pin alive across both calls. An
// unconnected pin returns its error with nothing changed.
HRESULT TestGraph::DisconnectBoth(IPin* pPin)
{
    IPin* pOther = nullptr;
    HRESULT hr = pPin->ConnectedTo(&pOther);
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_pGraph->Disconnect(pOther);
    if (SUCCEEDED(hr)) {
        hr = m_pGraph->Disconnect(pPin);
    }
    pOther->Release();
    return hr;
}

HRESULT TestGraph::Run()
{
    // May return before the change is complete; WaitForState waits for the end.
    return m_pControl->Run();
}

HRESULT TestGraph::Pause()
{
    return m_pControl->Pause();
}

HRESULT TestGraph::Stop()
{
    return m_pControl->Stop();
}

HRESULT TestGraph::WaitForState(FILTER_STATE* pState)
{
    OAFilterState state = State_Stopped;
    // Waits up to five seconds. A transition still unfinished then gives a success code other than
    // S_OK, so a caller that needs it complete must compare with S_OK.
    HRESULT hr = m_pControl->GetState(5000, &state);
    *pState = static_cast<FILTER_STATE>(state);
    return hr;
}

FILTER_STATE TestGraph::State()
{
    FILTER_STATE state = State_Stopped;
    WaitForState(&state);
    return state;
}

STDMETHODIMP GrabberRecorder::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    // No AddRef is needed, since the counts are constants. The recorder must therefore outlive the
    // grabber that calls it.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GrabberRecorder::SampleCB(double, IMediaSample* pSample)
{
    Record(ReceivedSampleOf(pSample));
    return S_OK;
}

STDMETHODIMP GrabberRecorder::BufferCB(double, BYTE* pBuffer, LONG bufferLength)
{
    // This callback gets bare bytes without a media sample, so both time results are marked as not
    // set. The bytes are copied because the buffer belongs to the grabber.
    ReceivedSample buffer;
    buffer.data.assign(pBuffer, pBuffer + bufferLength);
    buffer.timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
    buffer.mediaTimeResult = VFW_E_MEDIA_TIME_NOT_SET;
    buffer.bufferSize = bufferLength;
    buffer.threadId = GetCurrentThreadId();
    Record(buffer);
    return S_OK;
}

// Bytes are counted whether or not the buffer is kept: 100 bytes, then SetKeeping(false), then 50
// more leave Count at 1 and TotalBytes at 150.
void GrabberRecorder::Record(const ReceivedSample& buffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_totalBytes += buffer.data.size();
    if (m_keeping) {
        m_buffers.push_back(buffer);
    }
}

std::vector<ReceivedSample> GrabberRecorder::Buffers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so the caller can read it while recording goes on.
    return m_buffers;
}

size_t GrabberRecorder::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffers.size();
}

void GrabberRecorder::SetKeeping(bool keeping)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keeping = keeping;
}

unsigned long long GrabberRecorder::TotalBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalBytes;
}

HRESULT CreateAudioGrabber(ISampleGrabberCB* pCallback, IBaseFilter** ppGrabber)
{
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&pFilter));
    if (FAILED(hr)) {
        return hr;
    }
    ISampleGrabber* pGrabber = nullptr;
    hr = pFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber));
    if (SUCCEEDED(hr)) {
        // Only the major type is set, which leaves the audio subtype and format open.
        CMediaType type(&MEDIATYPE_Audio);
        hr = pGrabber->SetMediaType(&type);
        if (SUCCEEDED(hr)) {
            // 0 selects SampleCB; 1 would select BufferCB.
            hr = pGrabber->SetCallback(pCallback, 0);
        }
        pGrabber->Release();
    }
    // On failure the filter is released and *ppGrabber is left untouched; on success its reference
    // passes to the caller.
    if (FAILED(hr)) {
        pFilter->Release();
        return hr;
    }
    *ppGrabber = pFilter;
    return S_OK;
}

IPin* PinById(IBaseFilter* pFilter, LPCWSTR id)
{
    IPin* pPin = nullptr;
    if (FAILED(pFilter->FindPin(id, &pPin))) {
        return nullptr;
    }
    return pPin;
}

SampleFactory::SampleFactory(long bufferSize, long bufferCount)
{
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&m_pAllocator)))) {
        m_pAllocator = nullptr;
        return;
    }
    // The fields run count, size, alignment, prefix, so the constructor's arguments swap places.
    // The defaults ask for 4 buffers of 8192 bytes.
    ALLOCATOR_PROPERTIES wanted{bufferCount, bufferSize, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    m_pAllocator->SetProperties(&wanted, &actual);
    // Must follow SetProperties; GetBuffer fails until the allocator is committed.
    m_pAllocator->Commit();
}

SampleFactory::~SampleFactory()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
    }
}

IMediaSample* SampleFactory::Make(const std::vector<BYTE>& data)
{
    if (m_pAllocator == nullptr) {
        return nullptr;
    }
    IMediaSample* pSample = nullptr;
    // Waits while no buffer is free: with four buffers, a fifth Make blocks until one of the
    // earlier samples is released.
    if (FAILED(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0))) {
        return nullptr;
    }
    if (data.size() > static_cast<size_t>(pSample->GetSize())) {
        pSample->Release();
        return nullptr;
    }
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // An empty vector may have a null data pointer, so the copy is skipped and the sample gets
    // length 0.
    if (!data.empty()) {
        std::memcpy(pData, data.data(), data.size());
    }
    pSample->SetActualDataLength(static_cast<long>(data.size()));
    return pSample;
}

void SetCapturePcmFormat(IPin* pPin)
{
    IAMStreamConfig* pConfig = nullptr;
    if (SUCCEEDED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig)))) {
        CMediaType type;
        WAVEFORMATEX wave = PcmFormat(44100, 16, 2);
        // TRUE makes the type carry its own copy of the wave format.
        CreateAudioMediaType(&wave, &type, TRUE);
        pConfig->SetFormat(&type);
        pConfig->Release();
    }
}

// The suggestion has to come before the pin is connected, when the buffers are agreed. It also
// asks for 4-byte alignment and no prefix.
void SuggestCaptureBuffers(IPin* pPin, long count, long size)
{
    IAMBufferNegotiation* pNegotiation = nullptr;
    if (SUCCEEDED(pPin->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&pNegotiation)))) {
        ALLOCATOR_PROPERTIES props = {count, size, 4, 0};
        pNegotiation->SuggestAllocatorProperties(&props);
        pNegotiation->Release();
    }
}
