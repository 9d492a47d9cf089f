// The recording operations of DSGraph: the mixer chain, the Sample Grabber and the capture
// pins' format.

#include "DSGraph.h"

#include <errors.h>
#include <uuids.h>

#include "MultiIOBaseFilter.h"
#include "Util.h"
#include "afxmsgbox.h"

namespace {

// The mixing filter, created straight from its library without registration.
const wchar_t kMixerLibrary[] = L"Crellan.dll";
// {D4F39FA5-3E76-44FC-B8FE-FC62545BA730}
const CLSID CLSID_QuenbyAudioMixer = {0xd4f39fa5, 0x3e76, 0x44fc, {0xb8, 0xfe, 0xfc, 0x62, 0x54, 0x5b, 0xa7, 0x30}};
const wchar_t kMixerName[] = L"Quenby Audio Mixer";
const wchar_t kSourceName[] = L"Source";
const wchar_t kGrabberName[] = L"Grabber";
const wchar_t kChainCaption[] = L"DSGraph::BuildAudioMixerChain";
const int kErrorTextLength = 100;
// Buffers asked of a capture pin: six of 1323 frames, 30 ms at 44100 Hz. A system capture
// that fills a buffer in 10 ms packets of 441 frames and drops what does not fit (Wine's
// waveIn, with the one buffer its capture filter keeps queued) loses nothing with a whole
// number of packets; 1024 frames lost 299 of every 1323. Every pin gets the same size, so
// the mixer pairs buffers of equal length.
const long kCaptureBuffers = 6;
const long kFramesPerBuffer = 1323;

void ShowConnectionFailure(HRESULT hr)
{
    wchar_t text[kErrorTextLength] = {};
    AMGetErrorTextW(hr, text, kErrorTextLength);
    // Owned by the window the user is working in, as every other box: an unowned box would
    // leave that window clickable in the middle of the build.
    AfxMessageBoxCaption(GetActiveWindow(), text, kChainCaption, MB_OK);
}

// Connects the capture filter to mixer input `index`. False when either pin is missing,
// which ends the chain.
bool ConnectToMixerInput(IGraphBuilder* pGraph, IBaseFilter* pCapture, IBaseFilter* pMixer, int index)
{
    IPin* pOut = DSGraph::GetPin(pCapture, PINDIR_OUTPUT, 0);
    if (!pOut)
        pOut = DSGraph::GetPin(pCapture, PINDIR_OUTPUT, 0);
    if (!pOut)
        return false;
    IPin* pIn = DSGraph::GetPin(pMixer, PINDIR_INPUT, index);
    if (!pIn) {
        pOut->Release();
        return false;
    }
    const HRESULT hr = pGraph->Connect(pOut, pIn);
    if (FAILED(hr))
        ShowConnectionFailure(hr);
    pIn->Release();
    pOut->Release();
    return true;
}

// The first type, over the filter's pins in order, that is audio with a WAVEFORMATEX
// format; a task-allocated type the caller deletes, or null.
AM_MEDIA_TYPE* FirstAudioType(IBaseFilter* pFilter)
{
    IEnumPins* pPins = nullptr;
    if (FAILED(pFilter->EnumPins(&pPins)) || !pPins)
        return nullptr;
    AM_MEDIA_TYPE* pFound = nullptr;
    IPin* pPin = nullptr;
    while (!pFound && pPins->Next(1, &pPin, nullptr) == S_OK) {
        IEnumMediaTypes* pTypes = nullptr;
        if (SUCCEEDED(pPin->EnumMediaTypes(&pTypes)) && pTypes) {
            AM_MEDIA_TYPE* pType = nullptr;
            while (!pFound && pTypes->Next(1, &pType, nullptr) == S_OK) {
                if (IsEqualGUID(pType->majortype, MEDIATYPE_Audio) &&
                    IsEqualGUID(pType->formattype, FORMAT_WaveFormatEx))
                    pFound = pType;
                else
                    DeleteMediaType(pType);
            }
            pTypes->Release();
        }
        pPin->Release();
    }
    pPins->Release();
    return pFound;
}

// The mixer learns the capture type for both inputs and its output by a direct call on the
// filter object: the program and the filter library share the framework's declaration.
void PushCaptureTypeIntoMixer(IBaseFilter* pMixer, const AM_MEDIA_TYPE& captureType)
{
    const CMediaType type(captureType);
    CMultiIOBaseFilter* pMixerObject = static_cast<CMultiIOBaseFilter*>(pMixer);
    pMixerObject->SetMediaType(PINDIR_INPUT, &type, 0);
    pMixerObject->SetMediaType(PINDIR_INPUT, &type, 1);
    pMixerObject->SetMediaType(PINDIR_OUTPUT, &type, 0);
}

// The first type of exactly that PCM format with a bare 18-byte WAVEFORMATEX; the caller
// deletes it. Major type, subtype and format tag are not looked at.
AM_MEDIA_TYPE* FindExactFormat(IEnumMediaTypes* pTypes, UINT32 sampleRate, UINT16 bitsPerSample, UINT16 channels)
{
    AM_MEDIA_TYPE* pType = nullptr;
    while (pTypes->Next(1, &pType, nullptr) == S_OK) {
        if (IsEqualGUID(pType->formattype, FORMAT_WaveFormatEx) && pType->cbFormat == sizeof(WAVEFORMATEX) &&
            pType->pbFormat) {
            const WAVEFORMATEX* pWave = reinterpret_cast<const WAVEFORMATEX*>(pType->pbFormat);
            if (pWave->nSamplesPerSec == sampleRate && pWave->wBitsPerSample == bitsPerSample &&
                pWave->nChannels == channels)
                return pType;
        }
        DeleteMediaType(pType);
    }
    return nullptr;
}

void SuggestCaptureBuffers(IPin* pPin, long frameBytes)
{
    IAMBufferNegotiation* pNegotiation = nullptr;
    if (FAILED(pPin->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&pNegotiation))) ||
        !pNegotiation)
        return;
    ALLOCATOR_PROPERTIES request;
    request.cBuffers = kCaptureBuffers;
    request.cbBuffer = frameBytes * kFramesPerBuffer;
    request.cbAlign = frameBytes;
    request.cbPrefix = 0;
    pNegotiation->SuggestAllocatorProperties(&request);
    pNegotiation->Release();
}

// Buffers first, then the format; kDone when the pin's format reads back. A pin applies both
// when it connects, not to a connection it already has.
int ApplyCaptureFormat(IPin* pPin, AM_MEDIA_TYPE* pType, UINT32 sampleRate, UINT16 bitsPerSample, UINT16 channels)
{
    IAMStreamConfig* pConfig = nullptr;
    if (FAILED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig))) || !pConfig)
        return DSGraph::kFailed;
    const WORD frameBytes = static_cast<WORD>(bitsPerSample / 8 * channels);
    SuggestCaptureBuffers(pPin, frameBytes);

    WAVEFORMATEX* pWave = reinterpret_cast<WAVEFORMATEX*>(pType->pbFormat);
    pWave->nAvgBytesPerSec = frameBytes * sampleRate;
    pWave->nChannels = channels;
    pWave->nSamplesPerSec = sampleRate;
    pWave->nBlockAlign = frameBytes;
    pWave->wBitsPerSample = bitsPerSample;
    pConfig->SetFormat(pType);

    AM_MEDIA_TYPE* pCurrent = nullptr;
    int result = DSGraph::kFailed;
    if (SUCCEEDED(pConfig->GetFormat(&pCurrent)) && pCurrent) {
        DeleteMediaType(pCurrent);
        result = DSGraph::kDone;
    }
    pConfig->Release();
    return result;
}

} // namespace

IBaseFilter* DSGraph::BuildAudioMixerChain(const DSFilterList& filters, const CaptureFormat* pFormat)
{
    if (filters.empty() || !m_pGraphBuilder)
        return nullptr;
    IBaseFilter* pMixer = nullptr;
    // The library's module handle is dropped: it stays loaded until the process ends.
    nsPlimsk::CUtil::CreateInstanceFromDll(kMixerLibrary, CLSID_QuenbyAudioMixer, IID_IBaseFilter,
                                           reinterpret_cast<void**>(&pMixer));
    if (!pMixer)
        return nullptr;
    m_pGraphBuilder->AddFilter(pMixer, kMixerName);

    for (size_t i = 0; i < filters.size(); ++i) {
        IBaseFilter* pCapture = filters[i];
        if (!pCapture)
            continue;
        m_pGraphBuilder->AddFilter(pCapture, kSourceName);
        // Format and buffers before the connection, so that every input connects in the
        // capture format: the mixer refuses a second input of another format.
        ConfigureCapturePin(pCapture, pFormat->sampleRate, static_cast<UINT16>(pFormat->bitsPerSample),
                            static_cast<UINT16>(pFormat->channels));
        if (!ConnectToMixerInput(m_pGraphBuilder, pCapture, pMixer, static_cast<int>(i)))
            break;
    }
    return pMixer;
}

int DSGraph::AddSampleGrabber(const DSFilterList& filters, IBaseFilter* pMixer)
{
    if (!pMixer)
        return kFailed;
    AM_MEDIA_TYPE* pCaptureType = filters.empty() || !filters[0] ? nullptr : FirstAudioType(filters[0]);
    if (pCaptureType) {
        PushCaptureTypeIntoMixer(pMixer, *pCaptureType);
        DeleteMediaType(pCaptureType);
    }

    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                                reinterpret_cast<void**>(&m_pSampleGrabber))) ||
        !m_pSampleGrabber) {
        m_pSampleGrabber = nullptr;
        return kFailed;
    }
    IBaseFilter* pGrabberFilter = nullptr;
    m_pSampleGrabber->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pGrabberFilter));
    if (pGrabberFilter)
        m_pGraphBuilder->AddFilter(pGrabberFilter, kGrabberName);
    AM_MEDIA_TYPE pcm = {};
    pcm.majortype = MEDIATYPE_Audio;
    pcm.subtype = MEDIASUBTYPE_PCM;
    m_pSampleGrabber->SetMediaType(&pcm);

    IPin* pIn = pGrabberFilter ? GetPin(pGrabberFilter, PINDIR_INPUT, 0) : nullptr;
    IPin* pOut = GetPin(pMixer, PINDIR_OUTPUT, 0);
    const HRESULT hr = pIn && pOut ? m_pGraphBuilder->Connect(pOut, pIn) : VFW_E_NOT_FOUND;
    if (pIn)
        pIn->Release();
    if (pOut)
        pOut->Release();
    if (pGrabberFilter)
        pGrabberFilter->Release();
    if (FAILED(hr)) {
        m_pSampleGrabber->Release();
        m_pSampleGrabber = nullptr;
        return kGrabberNotConnected;
    }
    m_pSampleGrabber->SetBufferSamples(TRUE);
    m_pSampleGrabber->SetOneShot(FALSE);
    m_pSampleGrabber->SetCallback(&m_grabberCallback, 1);
    return kDone;
}

int DSGraph::ConfigureCapturePin(IBaseFilter* pFilter, UINT32 sampleRate, UINT16 bitsPerSample, UINT16 channels)
{
    IPin* pPin = GetPin(pFilter, PINDIR_OUTPUT, 0);
    if (!pPin)
        return kFailed;
    IEnumMediaTypes* pTypes = nullptr;
    if (FAILED(pPin->EnumMediaTypes(&pTypes)) || !pTypes) {
        pPin->Release();
        return kNoSuchFormat;
    }
    AM_MEDIA_TYPE* pType = FindExactFormat(pTypes, sampleRate, bitsPerSample, channels);
    int result = kNoSuchFormat;
    if (pType) {
        result = ApplyCaptureFormat(pPin, pType, sampleRate, bitsPerSample, channels);
        DeleteMediaType(pType);
    }
    pTypes->Release();
    pPin->Release();
    return result;
}
