/*
 * Implements a DirectShow source filter whose behaviour comes from one row of g_captureVariants.
 * The pin builds every type it offers or accepts from that row's format list through TypeAt and
 * MakeType, and keeps the current type, the call count and the allocator suggestion in the filter.
 * Pin and filter use the same lock, so the record methods read that state consistently. In a
 * streaming variant, Run starts a thread once the base class is running, and Stop signals it,
 * decommits the allocator through the base class and then joins it.
 */
#include "TestCaptureFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The order matters: entry 0 becomes the filter's initial format. Here that is 48000 Hz, and 44100
// Hz becomes current only through SetFormat.
const TestFormat k48000First[] = {{48000, 16, 2, TestFormat::Pcm}, {44100, 16, 2, TestFormat::Pcm}};
const TestFormat kExtensibleOnly[] = {{44100, 16, 2, TestFormat::Extensible}, {22050, 16, 2, TestFormat::Pcm}};
const TestFormat kCaptureFormat[] = {{44100, 16, 2, TestFormat::Pcm}};
const TestFormat kUnknownAudio[] = {{44100, 16, 2, TestFormat::Unknown}};

// One buffer's worth of tone: 1323 frames at 44100 Hz last exactly 30 ms, so due times and time
// stamps come out whole.
const long kStreamFrames = 1323;
const double kPi = 3.14159265358979323846;
// Bound of the held Stop when nobody releases it.
const DWORD kHeldStopMostMs = 60000;
// Longest wait in EndStreaming for the stream thread to finish.
const DWORD kStreamEndMostMs = 5000;

// Used by DecideBufferSize when nothing was suggested. 8192 bytes hold 2048 frames of 16-bit
// stereo, more than the 1323 that Stream writes at a time.
const long kDefaultBuffers = 4;
const long kDefaultBufferSize = 8192;

WAVEFORMATEX WaveFormat(const TestFormat& format, WORD tag)
{
    WAVEFORMATEX wave = {};
    wave.wFormatTag = tag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.wBitsPerSample = format.bitsPerSample;
    // For 16-bit stereo this is 16 / 8 * 2 = 4 bytes per frame, which at 44100 Hz gives 176400
    // bytes per second below. cbSize stays 0 from the initialiser.
    wave.nBlockAlign = static_cast<WORD>(format.bitsPerSample / 8 * format.channels);
    wave.nAvgBytesPerSec = wave.nBlockAlign * format.samplesPerSec;
    return wave;
}

HRESULT MakeType(const TestFormat& format, CMediaType* pType)
{
    pType->InitMediaType();
    switch (format.kind) {
    case TestFormat::Pcm: {
        const WAVEFORMATEX wave = WaveFormat(format, WAVE_FORMAT_PCM);
        return CreateAudioMediaType(&wave, pType, TRUE);
    }
    case TestFormat::Extensible: {
        WAVEFORMATEXTENSIBLE extensible = {};
        extensible.Format = WaveFormat(format, WAVE_FORMAT_EXTENSIBLE);
        // cbSize counts only the bytes after the WAVEFORMATEX part: 40 - 18 = 22.
        extensible.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        extensible.Samples.wValidBitsPerSample = format.bitsPerSample;
        // The mask names two speakers, so an Extensible entry has to have two channels.
        extensible.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
        extensible.SubFormat = MEDIASUBTYPE_PCM;
        HRESULT hr = CreateAudioMediaType(&extensible.Format, pType, TRUE);
        // By subtype this type looks like ordinary PCM; only the tag inside the format block shows
        // that it is extensible.
        pType->SetSubtype(&MEDIASUBTYPE_PCM);
        return hr;
    }
    case TestFormat::Unknown: {
        const WAVEFORMATEX wave = WaveFormat(format, LARK_UNKNOWN_AUDIO_TAG);
        HRESULT hr = CreateAudioMediaType(&wave, pType, TRUE);
        pType->SetSubtype(&MEDIASUBTYPE_LarkUnknownAudio);
        return hr;
    }
    }
    // Reached only with a kind outside the enum; TypeAt turns it into false.
    return E_UNEXPECTED;
}

} // namespace

// Values follow the field order of CaptureVariant, and trailing fields left out keep their
// defaults. That is why the last row spells out S_OK twice, to reach streams and holdsStop. Each
// format count must match its array, since TypeAt uses it as the bound. Filters hold a reference
// to their row, so the table has to outlive them.
const CaptureVariant g_captureVariants[] = {
    {&CLSID_Capture48000First, CAPTURE_48000_FIRST_NAME, CAPTURE_48000_FIRST_INSTANCE, k48000First, 2, true, true},
    {&CLSID_CaptureExtensibleOnly, CAPTURE_EXTENSIBLE_ONLY_NAME, CAPTURE_EXTENSIBLE_ONLY_INSTANCE, kExtensibleOnly, 2,
     true, true},
    {&CLSID_CaptureWithoutStreamConfig, CAPTURE_WITHOUT_STREAM_CONFIG_NAME, CAPTURE_WITHOUT_STREAM_CONFIG_INSTANCE,
     kCaptureFormat, 1, false, true},
    {&CLSID_CaptureWithoutBufferNegotiation, CAPTURE_WITHOUT_BUFFER_NEGOTIATION_NAME,
     CAPTURE_WITHOUT_BUFFER_NEGOTIATION_INSTANCE, kCaptureFormat, 1, true, false},
    {&CLSID_CaptureUnknownAudio, CAPTURE_UNKNOWN_AUDIO_NAME, CAPTURE_UNKNOWN_AUDIO_INSTANCE, kUnknownAudio, 1, true,
     true},
    {&CLSID_CaptureThatWillNotRun, CAPTURE_THAT_WILL_NOT_RUN_NAME, CAPTURE_THAT_WILL_NOT_RUN_INSTANCE, kCaptureFormat, 1,
     true, true, CAPTURE_THAT_WILL_NOT_RUN_RESULT},
    {&CLSID_CaptureThatWillNotPause, CAPTURE_THAT_WILL_NOT_PAUSE_NAME, CAPTURE_THAT_WILL_NOT_PAUSE_INSTANCE,
     kCaptureFormat, 1, true, true, S_OK, CAPTURE_THAT_WILL_NOT_PAUSE_RESULT},
    {&CLSID_CaptureThatDeliversNothing, CAPTURE_THAT_DELIVERS_NOTHING_NAME, CAPTURE_THAT_DELIVERS_NOTHING_INSTANCE,
     kCaptureFormat, 1, true, true},
    {&CLSID_CaptureThatWillNotStop, CAPTURE_THAT_WILL_NOT_STOP_NAME, CAPTURE_THAT_WILL_NOT_STOP_INSTANCE,
     kCaptureFormat, 1, true, true, S_OK, S_OK, true, true},
};
const int g_captureVariantCount = sizeof(g_captureVariants) / sizeof(g_captureVariants[0]);

// Only stores the pointer. The pin is constructed as a member of the filter, before m_current
// exists, so the filter's state must not be used here.
TestCapturePin::TestCapturePin(TestCaptureFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"TestCapturePin", pFilter, pLock, phr, L"Capture"), m_pCapture(pFilter)
{
}

STDMETHODIMP TestCapturePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // When the variant lacks the interface, the request falls through to the base class, which
    // does not know it and answers E_NOINTERFACE, even though this class implements it.
    if (IsEqualIID(riid, IID_IAMStreamConfig) && m_pCapture->m_variant.streamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMBufferNegotiation) && m_pCapture->m_variant.bufferNegotiation)
        return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT TestCapturePin::CheckMediaType(const CMediaType* pmt)
{
    // A type is accepted only if it equals a listed one in major type, subtype, format type and
    // format block. A PCM type therefore does not match an extensible one of the same rate.
    CMediaType offered;
    for (int i = 0; m_pCapture->TypeAt(i, &offered); ++i)
        if (offered == *pmt)
            return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestCapturePin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    // The current format first, as capture pins propose it, then the variant's list.
    if (iPosition == 0)
        return pMediaType->Set(m_pCapture->m_current);
    // Positions are shifted by one because the current format takes 0. With two listed formats, 1
    // and 2 give the list and 3 ends the enumeration; the current format appears twice.
    return m_pCapture->TypeAt(iPosition - 1, pMediaType) ? S_OK : VFW_S_NO_MORE_ITEMS;
}

HRESULT TestCapturePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties)
{
    // A suggestion replaces the whole structure, including what the downstream pin asked for. The
    // defaults leave cbPrefix as it came in.
    if (m_pCapture->m_suggested) {
        *pProperties = m_pCapture->m_suggestion;
    } else {
        pProperties->cBuffers = kDefaultBuffers;
        pProperties->cbBuffer = kDefaultBufferSize;
        pProperties->cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual;
    return pAlloc->SetProperties(pProperties, &actual);
}

STDMETHODIMP TestCapturePin::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Counted before the check, so refused formats count as well; a null argument does not.
    ++m_pCapture->m_setFormats;
    const CMediaType requested(*pmt);
    // m_current changes only after a match, so a refused request leaves the earlier format in
    // place.
    HRESULT hr = CheckMediaType(&requested);
    if (hr != S_OK)
        return hr;
    return m_pCapture->m_current.Set(requested);
}

STDMETHODIMP TestCapturePin::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    if (ppmt == nullptr)
        return E_POINTER;
    // The caller gets its own allocated copy and must free it with DeleteMediaType.
    CAutoLock lock(m_pLock);
    *ppmt = CreateMediaType(&m_pCapture->m_current);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TestCapturePin::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    // The count covers the variant's list only, without the extra leading entry of GetMediaType.
    // Valid indexes for GetStreamCaps run from 0 to count - 1.
    if (piCount == nullptr || piSize == nullptr)
        return E_POINTER;
    *piCount = m_pCapture->m_variant.formatCount;
    *piSize = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP TestCapturePin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    if (ppmt == nullptr || pSCC == nullptr)
        return E_POINTER;
    CMediaType type;
    // An index outside the list gives S_FALSE and leaves both outputs untouched.
    if (iIndex < 0 || !m_pCapture->TypeAt(iIndex, &type))
        return S_FALSE;
    const TestFormat& format = m_pCapture->m_variant.formats[iIndex];
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    caps.guid = MEDIATYPE_Audio;
    // Minimum equals maximum in every range, so each capability describes exactly one format. The
    // caller's buffer must have the size reported by GetNumberOfCapabilities.
    caps.MinimumChannels = caps.MaximumChannels = format.channels;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = format.bitsPerSample;
    caps.BitsPerSampleGranularity = 1;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = format.samplesPerSec;
    caps.SampleFrequencyGranularity = 1;
    *reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(pSCC) = caps;
    *ppmt = CreateMediaType(&type);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TestCapturePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* pprop)
{
    if (pprop == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Stored unchecked, replacing any earlier suggestion. It takes effect the next time
    // DecideBufferSize runs; an allocator already agreed on is not altered.
    m_pCapture->m_suggestion = *pprop;
    m_pCapture->m_suggested = true;
    return S_OK;
}

STDMETHODIMP TestCapturePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* pprop)
{
    if (pprop == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The pin has no allocator until a connection has settled on one.
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetProperties(pprop);
}

CUnknown* TestCaptureFilter::Create(const CaptureVariant& variant, HRESULT* phr)
{
    // A failure inside the constructor arrives through phr while the pointer is still returned, so
    // the caller has to look at both.
    TestCaptureFilter* pFilter = new (std::nothrow) TestCaptureFilter(variant, phr);
    if (pFilter == nullptr)
        *phr = E_OUTOFMEMORY;
    return pFilter;
}

TestCaptureFilter::TestCaptureFilter(const CaptureVariant& variant, HRESULT* phr)
    : CBaseFilter(variant.name, nullptr, &m_lock, *variant.clsid), m_variant(variant), m_pin(this, &m_lock, phr)
{
    // The first listed format is current until a SetFormat succeeds.
    TypeAt(0, &m_current);
}

bool TestCaptureFilter::TypeAt(int position, CMediaType* pType) const
{
    // This bound also ends the loop in CheckMediaType and the enumeration in GetMediaType.
    if (position < 0 || position >= m_variant.formatCount)
        return false;
    return SUCCEEDED(MakeType(m_variant.formats[position], pType));
}

STDMETHODIMP TestCaptureFilter::Run(REFERENCE_TIME tStart)
{
    // Returns before the base class is called, so the filter's state does not change.
    if (FAILED(m_variant.startFailure))
        return m_variant.startFailure;
    // From the stopped state the base class calls Pause first, so a variant's pauseFailure also
    // comes out of Run. Pausing commits the allocator, which the thread needs: without it
    // GetDeliveryBuffer fails and Stream ends at once.
    const HRESULT hr = CBaseFilter::Run(tStart);
    // Pausing does not end the thread, so a Run after a pause must not start a second one.
    if (SUCCEEDED(hr) && m_variant.streams && !m_streamThread && m_pin.IsConnected()) {
        // Created before the thread, which waits on it straight away. It is manual-reset, so once
        // signalled it stays so.
        m_endStream = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_streamThread = CreateThread(nullptr, 0, &TestCaptureFilter::StreamThread, this, 0, nullptr);
    }
    return hr;
}

STDMETHODIMP TestCaptureFilter::Stop()
{
    // Signalled before the hold below, so the tone can end while Stop is still being held.
    if (m_endStream)
        SetEvent(m_endStream);
    if (m_variant.holdsStop) {
        // Stop is held only if this named event already exists; otherwise it carries on at once.
        const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, CAPTURE_STOP_RELEASE_EVENT);
        if (release) {
            WaitForSingleObject(release, kHeldStopMostMs);
            CloseHandle(release);
        }
    }
    // Stopping decommits the allocator, which frees a thread waiting there for a buffer.
    const HRESULT hr = CBaseFilter::Stop();
    // Joined only after the base Stop: a thread blocked waiting for a buffer could not see the
    // event before the decommit.
    EndStreaming();
    return hr;
}

void TestCaptureFilter::EndStreaming()
{
    if (!m_streamThread)
        return;
    SetEvent(m_endStream);
    // The thread waits only for its own clock and for buffers, which the Stop has freed.
    WaitForSingleObject(m_streamThread, kStreamEndMostMs);
    CloseHandle(m_streamThread);
    CloseHandle(m_endStream);
    // Cleared so that the next Run starts a new thread and a repeated Stop does nothing here.
    m_streamThread = nullptr;
    m_endStream = nullptr;
}

DWORD WINAPI TestCaptureFilter::StreamThread(LPVOID param)
{
    static_cast<TestCaptureFilter*>(param)->Stream();
    return 0;
}

void TestCaptureFilter::Stream()
{
    const DWORD started = GetTickCount();
    // 64 bits are needed: frame * 1000 would overflow a 32-bit value after about 48 seconds of
    // sound.
    LONGLONG frame = 0;
    for (;;) {
        // Milliseconds from the start at which this buffer is due: frame 1323 gives 30, frame 2646
        // gives 60. Working from the total keeps rounding errors from adding up.
        const DWORD due = static_cast<DWORD>(frame * 1000 / 44100);
        // Unsigned subtraction stays right when the tick count wraps.
        const DWORD elapsed = GetTickCount() - started;
        // Serves as both pacing and end check. A late buffer waits 0 ms but still notices the
        // event.
        if (WaitForSingleObject(m_endStream, due > elapsed ? due - elapsed : 0) == WAIT_OBJECT_0)
            return;
        IMediaSample* pSample = nullptr;
        if (FAILED(m_pin.GetDeliveryBuffer(&pSample, nullptr, nullptr, 0)))
            return;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        // A frame is 4 bytes, so streaming relies on the variant offering only 16-bit stereo at
        // 44100 Hz. A smaller suggested buffer shortens the step: 4096 bytes give 1024 frames, and
        // the next buffer is due at 23 ms.
        const long frames = std::min<long>(kStreamFrames, pSample->GetSize() / 4);
        short* samples = reinterpret_cast<short*>(pData);
        for (long i = 0; i < frames; ++i) {
            // The phase runs on from the total frame count, so the tone has no jump between
            // buffers.
            const double phase = 2 * kPi * CAPTURE_THAT_WILL_NOT_STOP_TONE_HZ * static_cast<double>(frame + i) / 44100;
            samples[2 * i] = samples[2 * i + 1] = static_cast<short>(CAPTURE_THAT_WILL_NOT_STOP_AMPLITUDE * std::sin(phase));
        }
        pSample->SetActualDataLength(frames * 4);
        // In units of 100 ns: the first full buffer spans 0 to 300000, and its end is the next
        // one's start.
        REFERENCE_TIME start = frame * 10000000 / 44100;
        REFERENCE_TIME end = (frame + frames) * 10000000 / 44100;
        pSample->SetTime(&start, &end);
        frame += frames;
        const HRESULT hr = m_pin.Deliver(pSample);
        // Released before the result is examined, so both outcomes give the buffer back.
        pSample->Release();
        // S_FALSE, with which a downstream pin refuses further data, ends the thread as well.
        if (hr != S_OK)
            return;
    }
}

STDMETHODIMP TestCaptureFilter::Pause()
{
    // Returns before the base class, so the filter keeps its state.
    if (FAILED(m_variant.pauseFailure))
        return m_variant.pauseFailure;
    return CBaseFilter::Pause();
}

STDMETHODIMP TestCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ICaptureTestRecord))
        return GetInterface(static_cast<ICaptureTestRecord*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP TestCaptureFilter::GetSetFormatCount(LONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *pCount = m_setFormats;
    return S_OK;
}

STDMETHODIMP TestCaptureFilter::GetCurrentFormat(AM_MEDIA_TYPE** ppType)
{
    if (ppType == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *ppType = CreateMediaType(&m_current);
    return *ppType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TestCaptureFilter::GetSuggestedAllocator(ALLOCATOR_PROPERTIES* pProperties)
{
    if (pProperties == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    // Tells "nothing suggested" apart from a suggestion of zeros; the output is left untouched.
    if (!m_suggested)
        return S_FALSE;
    *pProperties = m_suggestion;
    return S_OK;
}
