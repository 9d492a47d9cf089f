#include "AudioCrellan.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "CrellanIds.h"
#include "PcmMixing.h"

namespace {

struct ReleaseSample {
    void operator()(IMediaSample* sample) const { sample->Release(); }
};
// Each sample taken from a queue, and each output buffer, is released on every road out.
using SampleRef = std::unique_ptr<IMediaSample, ReleaseSample>;

// The first 16 bytes of a WAVEFORMATEX are all the mixer reads; a block shorter than that
// (or none) cannot describe PCM.
const PCMWAVEFORMAT* PcmFormat(const AM_MEDIA_TYPE& type)
{
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(PCMWAVEFORMAT))
        return nullptr;
    return reinterpret_cast<const PCMWAVEFORMAT*>(type.pbFormat);
}

std::size_t CapacityOf(IMediaSample* buffer)
{
    const long size = buffer->GetSize();
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// A length that claims more than the buffer holds is not believed.
PcmBlock DataOf(IMediaSample* sample, const BYTE* data)
{
    const long length = sample->GetActualDataLength();
    const std::size_t claimed = length > 0 ? static_cast<std::size_t>(length) : 0;
    return {data, std::min(claimed, CapacityOf(sample))};
}

} // namespace

CUnknown* WINAPI AudioCrellan::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    if (pUnk != nullptr) {
        if (phr != nullptr)
            *phr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    HRESULT hr = S_OK;
    AudioCrellan* filter = new (std::nothrow) AudioCrellan(&hr);
    if (filter != nullptr && FAILED(hr)) {
        // Its pins index both inputs and the output without checking: no filter without them.
        delete filter;
        filter = nullptr;
        if (phr != nullptr)
            *phr = hr;
    }
    return filter;
}

AudioCrellan::AudioCrellan(HRESULT* phr)
    : CMultiIOBaseFilter(QUENBY_AUDIO_MIXER_NAME, nullptr, CLSID_QuenbyAudioMixer),
      m_nBitsPerSample(0),
      m_nSamplesPerSec(0),
      m_nChannels(0),
      m_nEndOfStreamCount(0),
      m_nBeginFlushCount(0),
      m_nEndFlushCount(0)
{
    *phr = CreateInitialPins();
}

AudioCrellan::~AudioCrellan()
{
    // A graph stops its filters before letting them go; this only guards against a host
    // that does not.
    ReleaseWaitingSamples();
}

STDMETHODIMP AudioCrellan::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (IsEqualIID(riid, IID_ISettingsInterface))
        return GetInterface(static_cast<ISettingsInterface*>(this), ppv);
    return CMultiIOBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int AudioCrellan::GetInitialInputPinCount()
{
    return 2;
}

bool AudioCrellan::CanAddInputPin()
{
    return false;
}

bool AudioCrellan::CanAddOutputPin()
{
    return false;
}

void AudioCrellan::RegisterInputTypes()
{
    AddInputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1);
}

void AudioCrellan::RegisterOutputTypes()
{
    AddOutputMediaType(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, -1);
}

void AudioCrellan::RegisterParameters()
{
}

HRESULT AudioCrellan::CheckOutputType(const CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    return IsEqualGUID(*pMediaType->Subtype(), MEDIASUBTYPE_PCM) ? S_OK : S_FALSE;
}

// The first input type accepted, on either pin, fixes the mixing arithmetic for the life of
// the object. Inputs are refused once the output is connected, since the output type was
// agreed from the inputs' type.
HRESULT AudioCrellan::SetMediaType(PIN_DIRECTION direction, const CMediaType* pMediaType,
                                   int nIndex)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    HRESULT hr = CMultiIOBaseFilter::SetMediaType(direction, pMediaType, nIndex);
    if (FAILED(hr))
        return hr;
    if (direction == PINDIR_OUTPUT)
        return S_OK;
    if (m_OutputPins[0]->IsConnected())
        return E_FAIL;
    if (IsFormatLatched())
        return S_OK;
    const PCMWAVEFORMAT* format = PcmFormat(*pMediaType);
    if (format == nullptr)
        return VFW_E_INVALIDMEDIATYPE;
    m_nBitsPerSample = format->wBitsPerSample;
    m_nSamplesPerSec = format->wf.nSamplesPerSec;
    m_nChannels = format->wf.nChannels;
    return S_OK;
}

// The output carries what the inputs carry: the type of the first connected input.
HRESULT AudioCrellan::GetMediaType(int iPosition, CMediaType* pMediaType, int)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (pMediaType == nullptr)
        return E_POINTER;
    CBasePin* source = nullptr;
    if (m_InputPins[0]->IsConnected())
        source = m_InputPins[0];
    else if (m_InputPins[1]->IsConnected())
        source = m_InputPins[1];
    else
        return E_FAIL;
    AM_MEDIA_TYPE connectionType = {};
    HRESULT hr = source->ConnectionMediaType(&connectionType);
    if (FAILED(hr))
        return hr;
    hr = pMediaType->Set(connectionType);
    FreeMediaType(connectionType);
    return hr;
}

// Buffers of one second of audio, so that a pair of capture buffers always fits in one.
HRESULT AudioCrellan::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties,
                                       int nIndex)
{
    if (pAlloc == nullptr || pProperties == nullptr)
        return E_POINTER;
    AM_MEDIA_TYPE connectionType = {};
    HRESULT hr = m_OutputPins[nIndex]->ConnectionMediaType(&connectionType);
    if (FAILED(hr))
        return hr;
    const PCMWAVEFORMAT* format = PcmFormat(connectionType);
    long long oneSecond = -1;
    if (format != nullptr)
        oneSecond = static_cast<long long>(format->wBitsPerSample / 8) * format->wf.nChannels *
                    format->wf.nSamplesPerSec;
    FreeMediaType(connectionType);
    // Buffers that hold nothing would let every delivery through empty.
    if (oneSecond <= 0)
        return VFW_E_INVALIDMEDIATYPE;
    if (oneSecond > LONG_MAX)
        return E_FAIL;

    pProperties->cbBuffer = static_cast<long>(oneSecond);
    if (pProperties->cbAlign == 0)
        pProperties->cbAlign = 1;
    if (pProperties->cBuffers == 0)
        pProperties->cBuffers = 1;
    ALLOCATOR_PROPERTIES actual = {};
    hr = pAlloc->SetProperties(pProperties, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < pProperties->cbBuffer ? E_FAIL : S_OK;
}

HRESULT AudioCrellan::Receive(IMediaSample* pSample, int nIndex)
{
    if (pSample == nullptr)
        return E_POINTER;
    CAutoLock receiveLock(&m_csReceive);
    pSample->AddRef();
    m_InputQueues.Push(nIndex, pSample);
    if (m_InputQueues.HasPair())
        return MixOnePair();
    if (m_nEndOfStreamCount == 0)
        return S_OK;
    return PassOneThrough();
}

// A result normally fills one output buffer, which holds a second of audio. Should a source
// deliver more than that, nothing is cut: the rest goes on in further buffers, which carry
// no time stamps since only the first one starts where the input's times say.
template <typename Fill>
HRESULT AudioCrellan::DeliverInBuffers(IMediaSample* pInputSample, std::size_t length, Fill fill)
{
    std::size_t offset = 0;
    HRESULT hr = S_OK;
    do {
        IMediaSample* outSample = nullptr;
        hr = InitializeOutputSample(pInputSample, &outSample, 0, 0);
        if (FAILED(hr))
            return hr;
        SampleRef out(outSample);
        BYTE* outData = nullptr;
        hr = out->GetPointer(&outData);
        if (FAILED(hr))
            return hr;

        const std::size_t written = fill(offset, outData, CapacityOf(out.get()));
        out->SetActualDataLength(static_cast<long>(written));
        out->SetSyncPoint(TRUE);
        if (offset > 0)
            out->SetTime(nullptr, nullptr);
        hr = DeliverDownstream(out.get());
        offset += written;
        // A buffer that takes nothing would never let the rest through.
        if (hr != S_OK || written == 0)
            return hr;
    } while (offset < length);
    return hr;
}

HRESULT AudioCrellan::MixOnePair()
{
    const auto pair = m_InputQueues.TakePair();
    SampleRef a(pair.first);
    SampleRef b(pair.second);
    BYTE* dataA = nullptr;
    HRESULT hr = a->GetPointer(&dataA);
    if (FAILED(hr))
        return hr;
    BYTE* dataB = nullptr;
    hr = b->GetPointer(&dataB);
    if (FAILED(hr))
        return hr;

    const PcmBlock blockA = DataOf(a.get(), dataA);
    const PcmBlock blockB = DataOf(b.get(), dataB);
    const unsigned int bitsPerSample = m_nBitsPerSample;
    return DeliverInBuffers(a.get(), std::max(blockA.length, blockB.length),
                            [&](std::size_t offset, BYTE* out, std::size_t capacity) {
                                return MixPcmPair(blockA, blockB, bitsPerSample, offset, out,
                                                  capacity);
                            });
}

// One sample leaves per call, so a backlog keeps its length.
HRESULT AudioCrellan::PassOneThrough()
{
    IMediaSample* waiting = nullptr;
    if (!m_InputQueues.TakeUnpaired(&waiting))
        return S_OK;
    SampleRef sample(waiting);
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;

    const PcmBlock block = DataOf(sample.get(), data);
    return DeliverInBuffers(sample.get(), block.length,
                            [&](std::size_t offset, BYTE* out, std::size_t capacity) {
                                return CopyPcm(block, offset, out, capacity);
                            });
}

// Samples go straight to the downstream pin on this thread, not through the output queue,
// so an end of stream forwarded later never overtakes them.
HRESULT AudioCrellan::DeliverDownstream(IMediaSample* pSample)
{
    IMemInputPin* downstream = m_OutputPins[0]->ConnectedMemInputPin();
    if (downstream == nullptr)
        return VFW_E_NOT_CONNECTED;
    return downstream->Receive(pSample);
}

HRESULT AudioCrellan::EndOfStream(int)
{
    CAutoLock receiveLock(&m_csReceive);
    if (++m_nEndOfStreamCount == 2)
        m_OutputPins[0]->DeliverEndOfStream();
    return S_OK;
}

HRESULT AudioCrellan::BeginFlush(int)
{
    CAutoLock filterLock(&m_csFilter);
    if (++m_nBeginFlushCount == 2)
        m_OutputPins[0]->DeliverBeginFlush();
    return S_OK;
}

HRESULT AudioCrellan::EndFlush(int)
{
    CAutoLock filterLock(&m_csFilter);
    if (++m_nEndFlushCount == 2)
        m_OutputPins[0]->DeliverEndFlush();
    return S_OK;
}

// An input that is not connected will never deliver: it counts as having ended its stream,
// so the other input's samples pass through instead of waiting for partners.
HRESULT AudioCrellan::StartStreaming()
{
    m_nEndOfStreamCount = 0;
    for (CMultiIOInputPin* pin : m_InputPins)
        if (!pin->IsConnected())
            ++m_nEndOfStreamCount;
    m_nBeginFlushCount = 0;
    m_nEndFlushCount = 0;
    return S_OK;
}

HRESULT AudioCrellan::StopStreaming()
{
    return S_OK;
}

STDMETHODIMP AudioCrellan::Pause()
{
    CAutoLock filterLock(&m_csFilter);
    if (m_State == State_Paused)
        return S_OK;
    if (!IsAnyInputConnected()) {
        // Nothing will ever stream: pause without activating a pin, and announce the end of
        // the stream (it reaches downstream only through an output that is already active).
        m_OutputPins[0]->DeliverEndOfStream();
        m_State = State_Paused;
        return S_OK;
    }
    if (!m_OutputPins[0]->IsConnected())
        return E_FAIL;
    if (m_State == State_Stopped) {
        CAutoLock receiveLock(&m_csReceive);
        HRESULT hr = StartStreaming();
        if (FAILED(hr))
            return hr;
    }
    return CMultiIOBaseFilter::Pause();
}

STDMETHODIMP AudioCrellan::Stop()
{
    CAutoLock filterLock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    if (IsAnyInputConnected() && m_OutputPins[0]->IsConnected()) {
        // Waits for a Receive in progress; samples waiting for a partner are thrown away.
        CAutoLock receiveLock(&m_csReceive);
        ReleaseWaitingSamples();
        m_InputPins[0]->Inactive();
        m_InputPins[1]->Inactive();
        m_OutputPins[0]->Inactive();
        if (SUCCEEDED(StopStreaming()))
            m_State = State_Stopped;
    } else {
        m_State = State_Stopped;
    }
    return S_OK;
}

STDMETHODIMP AudioCrellan::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr)
        return E_POINTER;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pPages->pElems == nullptr) {
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pPages->cElems = 1;
    pPages->pElems[0] = CLSID_AudioMixingProperties;
    return S_OK;
}

bool AudioCrellan::IsAnyInputConnected() const
{
    for (CMultiIOInputPin* pin : m_InputPins)
        if (pin->IsConnected())
            return true;
    return false;
}

bool AudioCrellan::IsFormatLatched() const
{
    return m_nBitsPerSample != 0 || m_nSamplesPerSec != 0 || m_nChannels != 0;
}

void AudioCrellan::ReleaseWaitingSamples()
{
    m_InputQueues.Clear([](IMediaSample* sample) { sample->Release(); });
}
