#include "AudioCrellan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "CrellanIds.h"
#include "PcmMixing.h"

namespace {

struct ReleaseSample {
    void operator()(IMediaSample* sample) const { sample->Release(); }
};
// Each output buffer is released on every road out.
using SampleRef = std::unique_ptr<IMediaSample, ReleaseSample>;

// {00000001-0000-0010-8000-00AA00389B71}: integer PCM inside a WAVEFORMATEXTENSIBLE.
const GUID kPcmSubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The first 16 bytes of a WAVEFORMATEX are all the mixer reads; a block shorter than that
// (or none) cannot describe PCM.
const PCMWAVEFORMAT* PcmFormat(const AM_MEDIA_TYPE& type)
{
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(PCMWAVEFORMAT))
        return nullptr;
    return reinterpret_cast<const PCMWAVEFORMAT*>(type.pbFormat);
}

bool IsIntegerPcm(const AM_MEDIA_TYPE& type, const PCMWAVEFORMAT& format)
{
    if (format.wf.wFormatTag == WAVE_FORMAT_PCM)
        return true;
    if (format.wf.wFormatTag != WAVE_FORMAT_EXTENSIBLE || type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE))
        return false;
    const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(type.pbFormat);
    return IsEqualGUID(extensible->SubFormat, kPcmSubFormat) != FALSE;
}

// The format of a type the mixer can average: 8- or 16-bit integer PCM with channels and a
// rate; NULL for anything else, a float block under the PCM subtype among it.
const PCMWAVEFORMAT* MixablePcm(const AM_MEDIA_TYPE& type)
{
    const PCMWAVEFORMAT* format = PcmFormat(type);
    if (format == nullptr || !IsIntegerPcm(type, *format))
        return nullptr;
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)
        return nullptr;
    if (format->wf.nChannels == 0 || format->wf.nSamplesPerSec == 0)
        return nullptr;
    return format;
}

bool SameFormat(const PCMWAVEFORMAT& a, const PCMWAVEFORMAT& b)
{
    return a.wBitsPerSample == b.wBitsPerSample && a.wf.nChannels == b.wf.nChannels &&
           a.wf.nSamplesPerSec == b.wf.nSamplesPerSec;
}

// A connected pin's format differs from `format` (a pin without a readable one differs).
bool DiffersFrom(const CBasePin& pin, const PCMWAVEFORMAT& format)
{
    const PCMWAVEFORMAT* own = PcmFormat(pin.CurrentMediaType());
    return own == nullptr || !SameFormat(*own, format);
}

std::size_t CapacityOf(IMediaSample* buffer)
{
    const long size = buffer->GetSize();
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

InputPairing::Times TimesOf(IMediaSample* sample)
{
    InputPairing::Times times = {false, false, 0, 0};
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return times;
    times.hasStart = true;
    times.start = start;
    times.hasStop = hr != VFW_S_NO_STOP_TIME;
    times.stop = times.hasStop ? stop : 0;
    return times;
}

void SetTimes(IMediaSample* sample, const InputPairing::Times& times)
{
    REFERENCE_TIME start = times.start;
    REFERENCE_TIME stop = times.stop;
    sample->SetTime(times.hasStart ? &start : nullptr,
                    times.hasStart && times.hasStop ? &stop : nullptr);
}

// A length that claims more than the buffer holds is not believed.
std::size_t DataLengthOf(IMediaSample* sample)
{
    const long length = sample->GetActualDataLength();
    const std::size_t claimed = length > 0 ? static_cast<std::size_t>(length) : 0;
    return std::min(claimed, CapacityOf(sample));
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
      m_bEnded{false, false},
      m_bEndOfStreamDelivered(false),
      m_nBufferBytes{0, 0},
      m_bFlushing{false, false},
      m_bOutputFlushing(false),
      m_bStopping(false),
      m_bDelivering(false)
{
    *phr = CreateInitialPins();
}

AudioCrellan::~AudioCrellan() = default;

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

// The mixer does not convert: every pin carries the one format in use. The asking pin is
// not known here, and a connected input may be asked about a new type for itself, so one
// connected input may differ; SetMediaType, which knows the pin, refuses the rest.
HRESULT AudioCrellan::CheckInputType(const CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    HRESULT hr = CMultiIOBaseFilter::CheckInputType(pMediaType);
    if (hr != S_OK)
        return hr;
    const PCMWAVEFORMAT* format = MixablePcm(*pMediaType);
    if (format == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_OutputPins[0]->IsConnected() && DiffersFrom(*m_OutputPins[0], *format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    int differing = 0;
    for (CMultiIOInputPin* pin : m_InputPins)
        if (pin->IsConnected() && DiffersFrom(*pin, *format))
            ++differing;
    return differing > 1 ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT AudioCrellan::CheckOutputType(const CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(*pMediaType->Subtype(), MEDIASUBTYPE_PCM))
        return S_FALSE;
    return CheckFormatInUse(*pMediaType, m_OutputPins[0]);
}

HRESULT AudioCrellan::CheckFormatInUse(const CMediaType& type, CBasePin* pIgnored) const
{
    const PCMWAVEFORMAT* format = MixablePcm(type);
    if (format == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    for (CMultiIOInputPin* pin : m_InputPins)
        if (pin != pIgnored && pin->IsConnected() && DiffersFrom(*pin, *format))
            return VFW_E_TYPE_NOT_ACCEPTED;
    CMultiIOOutputPin* output = m_OutputPins[0];
    if (output != pIgnored && output->IsConnected() && DiffersFrom(*output, *format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// The format latched for the mixing arithmetic follows the input types accepted; while any
// pin is connected only its format is accepted, so the latch changes only once no pin is.
// Inputs are refused once the output is connected, since the output type was agreed from
// the inputs' type.
HRESULT AudioCrellan::SetMediaType(PIN_DIRECTION direction, const CMediaType* pMediaType,
                                   int nIndex)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    HRESULT hr = CMultiIOBaseFilter::SetMediaType(direction, pMediaType, nIndex);
    if (FAILED(hr))
        return hr;
    if (PcmFormat(*pMediaType) == nullptr)
        return VFW_E_INVALIDMEDIATYPE;
    if (direction == PINDIR_OUTPUT)
        return CheckFormatInUse(*pMediaType, m_OutputPins[0]);
    if (m_OutputPins[0]->IsConnected())
        return E_FAIL;
    // While a pin connects, the kit has just given it exactly this type: its own earlier
    // connection is no format in use. A direct call is measured against every connection.
    CBasePin* connecting = nullptr;
    if (nIndex >= 0 && nIndex < static_cast<int>(m_InputPins.size())) {
        CBasePin* pin = m_InputPins[static_cast<std::size_t>(nIndex)];
        if (pin->IsConnected() && pin->CurrentMediaType() == *pMediaType)
            connecting = pin;
    }
    hr = CheckFormatInUse(*pMediaType, connecting);
    if (hr != S_OK)
        return hr;
    const PCMWAVEFORMAT* format = PcmFormat(*pMediaType);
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
    if (m_bStopping)
        return VFW_E_WRONG_STATE;
    const int input = nIndex == 0 ? 0 : 1;
    if (m_bEnded[input])
        return VFW_E_SAMPLE_REJECTED_EOS;
    BYTE* data = nullptr;
    HRESULT hr = pSample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    m_InputQueues.Push(input, data, DataLengthOf(pSample), TimesOf(pSample));
    return DeliverWhatIsReady(pSample);
}

// Carries out the pairing rule's steps until it waits: a dead source must not silence a
// live one, and normal start skew stays far below the stall bound. A step whose output
// cannot be made or delivered is lost, not kept.
HRESULT AudioCrellan::DeliverWhatIsReady(IMediaSample* pModel)
{
    const InputPairing::Inputs inputs = {{m_bEnded[0], m_bEnded[1]},
                                         StallBytes(),
                                         {m_nBufferBytes[0], m_nBufferBytes[1]}};
    for (;;) {
        const InputPairing::Step step = m_InputQueues.NextStep(inputs);
        HRESULT hr = S_OK;
        if (step.action == InputPairing::Action::Wait)
            return S_OK;
        if (step.action == InputPairing::Action::Mix)
            hr = MixNextPair(pModel, step.length);
        else if (step.action == InputPairing::Action::Alone)
            hr = PassNextAlone(pModel, step);
        m_InputQueues.Take(step);
        if (hr != S_OK)
            return hr;
    }
}

// A result normally fills one output buffer, which holds a second of audio. Should a source
// deliver more than that, nothing is cut: the rest goes on in further buffers. Each buffer
// carries the times of the audio it holds, not those of the input's latest sample.
template <typename Fill>
HRESULT AudioCrellan::DeliverInBuffers(IMediaSample* pModel, std::size_t length,
                                       const InputPairing::Times& times, Fill fill)
{
    std::size_t offset = 0;
    HRESULT hr = S_OK;
    do {
        IMediaSample* outSample = nullptr;
        hr = InitializeOutputSample(pModel, &outSample, 0, 0);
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
        SetTimes(out.get(), PartOfTimes(times, length, offset, written));
        hr = DeliverDownstream(out.get());
        offset += written;
        // A buffer that takes nothing would never let the rest through.
        if (hr != S_OK || written == 0)
            return hr;
    } while (offset < length);
    return hr;
}

// The first `length` bytes of the two fronts, with input 0's times. Two empty samples still
// make an (empty) output buffer; one empty sample beside data just leaves.
HRESULT AudioCrellan::MixNextPair(IMediaSample* pModel, std::size_t length)
{
    const InputPairing::Span front0 = m_InputQueues.Front(0);
    const InputPairing::Span front1 = m_InputQueues.Front(1);
    if (length == 0 && (front0.length > 0 || front1.length > 0))
        return S_OK;
    const PcmBlock a = {front0.data, length};
    const PcmBlock b = {front1.data, length};
    const unsigned int bitsPerSample = m_nBitsPerSample;
    return DeliverInBuffers(pModel, length, PartOfTimes(front0.times, front0.length, 0, length),
                            [&](std::size_t offset, BYTE* out, std::size_t capacity) {
                                return MixPcmPair(a, b, bitsPerSample, offset, out, capacity);
                            });
}

HRESULT AudioCrellan::PassNextAlone(IMediaSample* pModel, const InputPairing::Step& step)
{
    const InputPairing::Span front = m_InputQueues.Front(step.line);
    const PcmBlock block = {front.data, step.length};
    const unsigned int bitsPerSample = m_nBitsPerSample;
    const bool half = step.level == InputPairing::Level::Half;
    const InputPairing::Times times = PartOfTimes(front.times, front.length, 0, step.length);
    return DeliverInBuffers(pModel, block.length, times,
                            [&](std::size_t offset, BYTE* out, std::size_t capacity) {
                                if (half)
                                    return MixPcmWithSilence(block, bitsPerSample, offset, out,
                                                             capacity);
                                return CopyPcm(block, offset, out, capacity);
                            });
}

// Samples go straight to the downstream pin on this thread, not through the output queue,
// so an end of stream forwarded later never overtakes them. The flag is raised before the
// stop flag is read, and Stop raises its flag before it reads this one: either the delivery
// is refused here, or Stop sees it under way and lets it go with a flush.
HRESULT AudioCrellan::DeliverDownstream(IMediaSample* pSample)
{
    IMemInputPin* downstream = m_OutputPins[0]->ConnectedMemInputPin();
    if (downstream == nullptr)
        return VFW_E_NOT_CONNECTED;
    m_bDelivering = true;
    HRESULT hr = VFW_E_WRONG_STATE;
    if (!m_bStopping)
        hr = downstream->Receive(pSample);
    m_bDelivering = false;
    return hr;
}

// Each input ends once. What waits then goes out, alone where its partner has ended, before
// the end of the output's stream, which follows the end of every input.
HRESULT AudioCrellan::EndOfStream(int nIndex)
{
    CAutoLock receiveLock(&m_csReceive);
    const int input = nIndex == 0 ? 0 : 1;
    if (m_bEnded[input])
        return S_OK;
    m_bEnded[input] = true;
    DeliverWhatIsReady(nullptr);
    if (m_bEnded[0] && m_bEnded[1] && !m_bEndOfStreamDelivered) {
        m_bEndOfStreamDelivered = true;
        m_OutputPins[0]->DeliverEndOfStream();
    }
    return S_OK;
}

// The output flushes from the first input's BeginFlush to the last one's EndFlush, once per
// such cycle, however many inputs are connected. A delivery under way holds the receive lock,
// so it is let go first: passing the flush on releases one held downstream, and decommitting
// the output's allocator one that waits for a buffer downstream still holds. Only then is that
// lock waited for, and it cannot hang: the flushing input refuses samples, downstream refuses
// every delivery and the allocator every buffer until the flush ends.
HRESULT AudioCrellan::BeginFlush(int nIndex)
{
    CAutoLock filterLock(&m_csFilter);
    const int input = nIndex == 0 ? 0 : 1;
    if (m_bFlushing[input])
        return S_OK;
    m_bFlushing[input] = true;
    if (!m_bOutputFlushing) {
        m_bOutputFlushing = true;
        m_OutputPins[0]->DeliverBeginFlush();
        m_OutputPins[0]->DecommitAllocator();
    }
    CAutoLock receiveLock(&m_csReceive);
    m_InputQueues.Clear(input);
    return S_OK;
}

// A flushed input starts its stream again: its end of stream is forgotten.
HRESULT AudioCrellan::EndFlush(int nIndex)
{
    CAutoLock filterLock(&m_csFilter);
    const int input = nIndex == 0 ? 0 : 1;
    if (!m_bFlushing[input])
        return S_OK;
    m_bFlushing[input] = false;
    const bool lastOne = !m_bFlushing[0] && !m_bFlushing[1];
    {
        // Cannot hang: downstream still flushes (see BeginFlush).
        CAutoLock receiveLock(&m_csReceive);
        m_bEnded[input] = false;
        m_InputQueues.Clear(input);
        if (lastOne)
            m_bEndOfStreamDelivered = false;
    }
    if (lastOne) {
        m_bOutputFlushing = false;
        // A stopped output is committed again by the next Pause.
        if (m_State != State_Stopped)
            m_OutputPins[0]->CommitAllocator();
        m_OutputPins[0]->DeliverEndFlush();
    }
    return S_OK;
}

// An input that is not connected will never deliver: it counts as having ended its stream,
// so the other input's samples pass through instead of waiting for partners.
HRESULT AudioCrellan::StartStreaming()
{
    m_InputQueues.Clear();
    for (std::size_t i = 0; i < 2; ++i) {
        m_bEnded[i] = !m_InputPins[i]->IsConnected();
        m_bFlushing[i] = false;
        const long bufferSize = m_InputPins[i]->AllocatorBufferSize();
        m_nBufferBytes[i] = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
    }
    m_bEndOfStreamDelivered = false;
    m_bOutputFlushing = false;
    m_bStopping = false;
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

// A delivery held downstream holds the receive lock, and a flush from upstream, which would
// release it, waits for the filter lock that Stop holds. So the inputs go inactive and
// samples are refused first; the output's allocator is decommitted, which lets a pair that
// waits for a buffer downstream still holds go without one; and a delivery under way is let
// go with a flush. Only then is the receive lock waited for, which cannot hang: nothing more
// is delivered, and what was under way has been released. Audio still waiting is thrown away.
STDMETHODIMP AudioCrellan::Stop()
{
    CAutoLock filterLock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    if (IsAnyInputConnected() && m_OutputPins[0]->IsConnected()) {
        m_InputPins[0]->Inactive();
        m_InputPins[1]->Inactive();
        m_bStopping = true;
        m_OutputPins[0]->DecommitAllocator();
        const bool release = m_bDelivering && !m_bOutputFlushing;
        if (release)
            m_OutputPins[0]->DeliverBeginFlush();
        CAutoLock receiveLock(&m_csReceive);
        if (release)
            m_OutputPins[0]->DeliverEndFlush();
        m_InputQueues.Clear();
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

// Bytes of kStallMs of audio in the latched format; no bound before a format is known.
// Reckoned in 64 bits: a second of a wide format times kStallMs passes a 32-bit size_t.
std::size_t AudioCrellan::StallBytes() const
{
    const unsigned long long perSecond =
        static_cast<unsigned long long>(m_nBitsPerSample / 8) * m_nChannels * m_nSamplesPerSec;
    if (perSecond == 0)
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(std::min<unsigned long long>(perSecond * kStallMs / 1000, SIZE_MAX));
}
