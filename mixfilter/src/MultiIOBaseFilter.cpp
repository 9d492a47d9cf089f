/*
 * Implements the common part of a DirectShow filter with a varying number of input and output
 * pins. The filter owns its pins in two vectors, and each pin calls back with its index when it is
 * connected, disconnected or fed with data. Accepted media types are kept in lists for all pins
 * and in lists by pin index. CreateInitialPins has to run before the pins are used; later the pin
 * lists may grow on connecting, and the inputs may shrink on disconnecting. m_csFilter guards
 * state changes and flushing, m_csReceive the streaming calls.
 */
#include "MultiIOBaseFilter.h"

#include <cstring>
#include <new>

#include "PinText.h"

// The base class gets the same lock that AppendPin hands to the pins, so filter and pins share one
// lock for their state.
CMultiIOBaseFilter::CMultiIOBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid), m_bPinsCreated(false)
{
}

CMultiIOBaseFilter::~CMultiIOBaseFilter()
{
    // Nobody else holds a pin now: every other holder would hold the filter too.
    for (CMultiIOInputPin* pPin : m_InputPins) {
        // Gives back the reference that AppendPin took for the filter.
        pPin->ReleaseFromFilter();
    }
    m_InputPins.clear();
    for (CMultiIOOutputPin* pPin : m_OutputPins) {
        pPin->ReleaseFromFilter();
    }
    m_OutputPins.clear();
    m_InputPinTypes.clear();
    m_OutputPinTypes.clear();
    m_InputTypes.clear();
    m_OutputTypes.clear();
}

int CMultiIOBaseFilter::GetPinCount()
{
    return static_cast<int>(m_InputPins.size() + m_OutputPins.size());
}

// Numbers the inputs first and the outputs after them. With two inputs and one output, n = 2 gives
// output 0; adding an input moves that output to n = 3. A number out of range gives null.
CBasePin* CMultiIOBaseFilter::GetPin(int n)
{
    int inputs = static_cast<int>(m_InputPins.size());
    if (n < 0 || n >= GetPinCount()) {
        return nullptr;
    }
    if (n < inputs) {
        return m_InputPins[static_cast<size_t>(n)];
    }
    return m_OutputPins[static_cast<size_t>(n - inputs)];
}

HRESULT CMultiIOBaseFilter::CreateInitialPins()
{
    // Guards the type registration as well as the pins: AddMediaType does not look for duplicates,
    // so a second run would append the same entries again.
    if (m_bPinsCreated) {
        return S_OK;
    }
    m_bPinsCreated = true;
    for (int i = GetInitialInputPinCount(); i > 0; --i) {
        HRESULT hr = CreateInputPin();
        if (FAILED(hr)) {
            return hr;
        }
    }
    for (int i = GetInitialOutputPinCount(); i > 0; --i) {
        HRESULT hr = CreateOutputPin();
        if (FAILED(hr)) {
            return hr;
        }
    }
    RegisterInputTypes();
    RegisterOutputTypes();
    return S_OK;
}

// Creates a pin at the end of the given vector. Its index is the vector's size, so index and
// position agree; this holds because pins are removed from the end only. A pin whose constructor
// reports a failure does not get into the vector.
template <class Pin>
HRESULT CMultiIOBaseFilter::AppendPin(std::vector<Pin*>& pins, const char* namePrefix)
{
    int index = static_cast<int>(pins.size());
    wchar_t* name = StringToWide(namePrefix + std::to_string(index));
    if (name == nullptr) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    Pin* pPin = new (std::nothrow) Pin(this, &m_csFilter, &hr, name, index);
    // The CBasePin constructor makes its own copy of the name, so the buffer can go whether or not
    // the pin was allocated.
    delete[] name;
    if (pPin == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The filter's own reference, held while the pin is in the vector. It is taken before hr is
    // looked at, so that a failed pin can leave through ReleaseFromFilter like the others.
    pPin->AddRef();
    if (FAILED(hr)) {
        pPin->ReleaseFromFilter();
        return hr;
    }
    pins.push_back(pPin);
    // Tells open pin enumerators that their view of the pins is out of date.
    IncrementPinVersion();
    return S_OK;
}

HRESULT CMultiIOBaseFilter::CreateInputPin()
{
    return AppendPin(m_InputPins, "Input ");
}

HRESULT CMultiIOBaseFilter::CreateOutputPin()
{
    return AppendPin(m_OutputPins, "Output ");
}

// No pin index is known here, so a type registered for one input passes for all of them;
// SetMediaType later narrows this down to the pin's own list.
HRESULT CMultiIOBaseFilter::CheckInputType(const CMediaType* pmt)
{
    return CheckMediaTypeLists(pmt, m_InputTypes, m_InputPinTypes);
}

HRESULT CMultiIOBaseFilter::CompleteConnect(int nIndex, PIN_DIRECTION dir)
{
    // While adding is allowed there is always one free pin at the end.
    if (dir == PINDIR_INPUT) {
        // Only connecting the last pin adds one. With inputs 0 and 1, connecting 1 creates input
        // 2, while connecting 0 again changes nothing.
        if (CanAddInputPin() && nIndex == static_cast<int>(m_InputPins.size()) - 1) {
            return CreateInputPin();
        }
    } else {
        if (CanAddOutputPin() && nIndex == static_cast<int>(m_OutputPins.size()) - 1) {
            return CreateOutputPin();
        }
    }
    return S_OK;
}

// Removes the spare input when the pin just before it is disconnected and so becomes the free one.
// With three inputs, disconnecting 1 removes the unconnected 2; disconnecting 0 removes nothing.
// The pin that makes this call is never the one released, and the count does not fall below the
// initial one.
void CMultiIOBaseFilter::BreakConnect(int nIndex)
{
    int count = static_cast<int>(m_InputPins.size());
    if (!CanAddInputPin() || nIndex != count - 2 || count <= GetInitialInputPinCount()) {
        return;
    }
    CMultiIOInputPin* pLast = m_InputPins.back();
    if (pLast->IsConnected()) {
        return;
    }
    m_InputPins.pop_back();
    pLast->ReleaseFromFilter();
    IncrementPinVersion();
}

// Gets a buffer from the output pin and gives it the times and flags of the current input sample.
// These come from the input pin's SampleProps, which the base class fills in Receive, so call this
// while that sample is being handled. On success the caller owns a reference to *ppOutSample.
// pSample may be null; it serves only for the media times.
HRESULT CMultiIOBaseFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample,
                                                   int nInputIndex, int nOutputIndex)
{
    const AM_SAMPLE2_PROPERTIES* pProps = m_InputPins[static_cast<size_t>(nInputIndex)]->SampleProps();
    DWORD flags = (pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT;

    REFERENCE_TIME tStart = pProps->tStart;
    REFERENCE_TIME tStop = pProps->tStop;
    IMediaSample* pOutSample = nullptr;
    // A time is passed on only if its flag says it is valid; otherwise the allocator gets null.
    HRESULT hr = m_OutputPins[static_cast<size_t>(nOutputIndex)]->GetDeliveryBuffer(
        &pOutSample, (pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &tStart : nullptr,
        (pProps->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &tStop : nullptr, flags);
    *ppOutSample = pOutSample;
    if (FAILED(hr)) {
        return hr;
    }

    IMediaSample2* pOutSample2 = nullptr;
    if (SUCCEEDED(pOutSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pOutSample2)))) {
        AM_SAMPLE2_PROPERTIES outProps;
        std::memset(&outProps, 0, sizeof(outProps));
        // Reads just the fields in front of tStart, which include the buffer's own flags and data
        // length.
        pOutSample2->GetProperties(FIELD_OFFSET(AM_SAMPLE2_PROPERTIES, tStart), reinterpret_cast<BYTE*>(&outProps));
        outProps.dwTypeSpecificFlags = pProps->dwTypeSpecificFlags;
        // The type-change flag describes the output's format, so it stays as the buffer had it;
        // the other flags come from the input. A splice point with a type change on the input thus
        // arrives as a splice point alone.
        outProps.dwSampleFlags = (outProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                                 (pProps->dwSampleFlags & ~static_cast<DWORD>(AM_SAMPLE_TYPECHANGED));
        outProps.tStart = pProps->tStart;
        outProps.tStop = pProps->tStop;
        // Up to the times only, so the buffer keeps its own data length.
        outProps.cbData = FIELD_OFFSET(AM_SAMPLE2_PROPERTIES, dwStreamId);
        pOutSample2->SetProperties(outProps.cbData, reinterpret_cast<BYTE*>(&outProps));
        pOutSample2->Release();
    } else {
        // Without IMediaSample2 the properties have to be set one by one.
        if (pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID) {
            REFERENCE_TIME start = pProps->tStart;
            REFERENCE_TIME stop = pProps->tStop;
            pOutSample->SetTime(&start, &stop);
        }
        if (pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) {
            pOutSample->SetSyncPoint(TRUE);
        }
        if (pProps->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) {
            pOutSample->SetDiscontinuity(TRUE);
        }
        LONGLONG mediaStart = 0;
        LONGLONG mediaEnd = 0;
        if (pSample != nullptr && pSample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) {
            pOutSample->SetMediaTime(&mediaStart, &mediaEnd);
        }
    }
    return S_OK;
}

int CMultiIOBaseFilter::GetInitialInputPinCount()
{
    return 1;
}

int CMultiIOBaseFilter::GetInitialOutputPinCount()
{
    return 1;
}

// While this is false, CompleteConnect and BreakConnect leave the number of inputs as it is.
bool CMultiIOBaseFilter::CanAddInputPin()
{
    return false;
}

bool CMultiIOBaseFilter::CanAddOutputPin()
{
    return false;
}

HRESULT CMultiIOBaseFilter::CheckOutputType(const CMediaType* pmt)
{
    return CheckMediaTypeLists(pmt, m_OutputTypes, m_OutputPinTypes);
}

HRESULT CMultiIOBaseFilter::SetMediaType(PIN_DIRECTION, const CMediaType* pmt, int nIndex)
{
    // Both directions are checked against the input lists; only this pin's own list counts
    // besides the all-pins one.
    if (MatchMediaTypeList(pmt, m_InputTypes) == S_OK) {
        return S_OK;
    }
    // Uses find because the index operator would add an empty list for a pin that has none.
    auto own = m_InputPinTypes.find(nIndex);
    if (own == m_InputPinTypes.end()) {
        return E_FAIL;
    }
    return MatchMediaTypeList(pmt, own->second);
}

// The event ends here: nothing is passed to the output pins. The same goes for the flush and
// segment handlers below.
HRESULT CMultiIOBaseFilter::EndOfStream(int)
{
    return S_OK;
}

HRESULT CMultiIOBaseFilter::BeginFlush(int)
{
    return S_OK;
}

HRESULT CMultiIOBaseFilter::EndFlush(int)
{
    return S_OK;
}

HRESULT CMultiIOBaseFilter::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double, int)
{
    return S_OK;
}

// Waits for a Receive in progress and keeps new ones out while the base class deactivates the
// pins, which deletes the output queues. The filter lock is taken first, so code that holds the
// receive lock must not wait for the filter lock.
STDMETHODIMP CMultiIOBaseFilter::Stop()
{
    CAutoLock filterLock(&m_csFilter);
    CAutoLock receiveLock(&m_csReceive);
    return CBaseFilter::Stop();
}

void CMultiIOBaseFilter::AddInputMediaType(const GUID* pMajorType, const GUID* pSubType, const GUID* pFormatType,
                                           int nPinIndex)
{
    AddMediaType(m_InputTypes, m_InputPinTypes, pMajorType, pSubType, pFormatType, nPinIndex);
}

void CMultiIOBaseFilter::AddOutputMediaType(const GUID* pMajorType, const GUID* pSubType, const GUID* pFormatType,
                                            int nPinIndex)
{
    AddMediaType(m_OutputTypes, m_OutputPinTypes, pMajorType, pSubType, pFormatType, nPinIndex);
}

void CMultiIOBaseFilter::AddMediaType(MediaTypeList& allPins, PinMediaTypeMap& perPin, const GUID* pMajorType,
                                      const GUID* pSubType, const GUID* pFormatType, int nPinIndex)
{
    // The entry keeps the pointers, not copies, so the GUIDs must live as long as the lists. A
    // null pointer stands for any GUID.
    std::unique_ptr<MediaTypeEntry> entry(new MediaTypeEntry{pMajorType, pSubType, pFormatType});
    // The index -1 means all pins. Any other index gets its list on first use, even if no such pin
    // exists yet.
    if (nPinIndex == -1) {
        allPins.push_back(std::move(entry));
    } else {
        perPin[nPinIndex].push_back(std::move(entry));
    }
}

HRESULT CMultiIOBaseFilter::MatchMediaTypeList(const CMediaType* pmt, const MediaTypeList& list)
{
    // All three GUIDs have to fit within the same entry. An entry with only a major type accepts
    // every subtype and format of it; an empty list accepts nothing.
    for (const auto& entry : list) {
        if ((entry->pMajorType == nullptr || IsEqualGUID(*entry->pMajorType, *pmt->Type())) &&
            (entry->pSubType == nullptr || IsEqualGUID(*entry->pSubType, *pmt->Subtype())) &&
            (entry->pFormatType == nullptr || IsEqualGUID(*entry->pFormatType, *pmt->FormatType()))) {
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CMultiIOBaseFilter::CheckMediaTypeLists(const CMediaType* pmt, const MediaTypeList& allPins,
                                                const PinMediaTypeMap& perPin)
{
    if (MatchMediaTypeList(pmt, allPins) == S_OK) {
        return S_OK;
    }
    for (const auto& pin : perPin) {
        if (MatchMediaTypeList(pmt, pin.second) == S_OK) {
            return S_OK;
        }
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}
