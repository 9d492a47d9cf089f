/*
 * Type negotiation drives this filter. Each media type set on a pin passes through SetMediaType,
 * which appends it to a list and then lets the multi-pin base class act on it. A test queries the
 * filter for IMixerTypeRecord and reads the list back by count and index. One lock guards the
 * list, since setting and reading may happen on different threads.
 */
#include "RecordingMixer.h"

#include <new>

#include "CrellanIds.h"

CUnknown* CALLBACK RecordingMixer::Create(LPUNKNOWN, HRESULT* phr)
{
    RecordingMixer* pMixer = new (std::nothrow) RecordingMixer();
    if (pMixer == nullptr)
        *phr = E_OUTOFMEMORY;
    return pMixer;
}

RecordingMixer::RecordingMixer() : CMultiIOBaseFilter(L"Recording Mixer", nullptr, CLSID_QuenbyAudioMixer)
{
    // Virtual calls made from here reach this class's overrides, such as the count of two inputs;
    // from the base constructor they would not.
    CreateInitialPins();
}

STDMETHODIMP RecordingMixer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMixerTypeRecord))
        return GetInterface(static_cast<IMixerTypeRecord*>(this), ppv);
    return CMultiIOBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT RecordingMixer::Receive(IMediaSample*, int)
{
    return S_OK;
}

void RecordingMixer::RegisterInputTypes()
{
    AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1);
}

void RecordingMixer::RegisterOutputTypes()
{
    AddOutputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1);
}

HRESULT RecordingMixer::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties, int)
{
    pProperties->cBuffers = 1;
    pProperties->cbBuffer = 176400;
    pProperties->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    return pAlloc->SetProperties(pProperties, &actual);
}

// The output offers the type of the first connected input, as the mixer does.
HRESULT RecordingMixer::GetMediaType(int iPosition, CMediaType* pMediaType, int)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    // Inputs are tried in pin order: with only the second connected, its type is offered.
    for (CMultiIOInputPin* pin : m_InputPins)
        if (pin->IsConnected())
            return pMediaType->Set(pin->CurrentMediaType());
    return E_FAIL;
}

HRESULT RecordingMixer::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt, int nIndex)
{
    {
        CAutoLock lock(&m_recordLock);
        // Noted before the base class answers, so a type it refuses is on record too. The lock
        // ends with this block and is not held during the base call.
        m_calls.push_back({direction, nIndex, m_OutputPins[0]->IsConnected(), *pmt});
    }
    return CMultiIOBaseFilter::SetMediaType(direction, pmt, nIndex);
}

STDMETHODIMP RecordingMixer::GetCallCount(LONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_recordLock);
    *pCount = static_cast<LONG>(m_calls.size());
    return S_OK;
}

STDMETHODIMP RecordingMixer::GetCall(LONG index, PIN_DIRECTION* pDirection, int* pPinIndex, BOOL* pOutputConnected,
                                     AM_MEDIA_TYPE** ppType)
{
    if (pDirection == nullptr || pPinIndex == nullptr || pOutputConnected == nullptr || ppType == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_recordLock);
    // After three calls, indexes 0 to 2 are valid.
    if (index < 0 || index >= static_cast<LONG>(m_calls.size()))
        return E_INVALIDARG;
    // The reference holds only under the lock, as a later push_back may move the elements.
    const Call& call = m_calls[static_cast<size_t>(index)];
    *pDirection = call.direction;
    *pPinIndex = call.pinIndex;
    *pOutputConnected = call.outputConnected;
    *ppType = CreateMediaType(&call.type);
    return *ppType ? S_OK : E_OUTOFMEMORY;
}
