// Prints how fast the system's audio capture filter delivers the test microphone into a
// Sample Grabber, for each buffer request the recorder could make: frames per second, when
// the first buffer came, how many buffers came per second and how far apart, and whether the
// 440 Hz tone in the data runs on without phase jumps (nothing dropped) at its own pitch
// (nothing slowed).
//
// CapturePaceBenchmark [SECONDS [COUNT SIZE [default]]]: with no request every case of the
// table runs; COUNT 0 leaves the allocator to the filter; "default" keeps the filter's own
// format instead of 44100 Hz 16-bit stereo.

#include <streams.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "GraphTesting.h"
#include "PcmBytes.h"

namespace {

const wchar_t kMicrophone[] = L"Monitor of LarkMic";
const double kTone = 440.0;
const double kPi = 3.14159265358979323846;

struct Request {
    long count; // 0: no suggestion
    long size;
    bool setFormat;
};

// Buffers of 1024 frames and their neighbours, then buffers of whole 10 ms packets (441
// frames, 1764 bytes), the unit in which the system's capture fills a buffer; the recorder
// asks for six of 5292 bytes.
const Request kCases[] = {
    {0, 0, true},     {6, 4096, true},  {6, 16384, true}, {16, 4096, true}, {4, 44100, true},
    {0, 0, false},    {6, 4096, false}, {6, 3528, true},  {6, 5292, true},  {6, 17640, true},
};

double Now()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Keeps every buffer's bytes and the moment it arrived.
class ArrivalRecorder : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; } // lives on the caller's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* pSample) override
    {
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        const long length = pSample->GetActualDataLength();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.push_back(Now());
        m_sizes.push_back(length);
        m_data.insert(m_data.end(), pData, pData + length);
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return S_OK; }

    std::vector<double> Arrivals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrivals;
    }
    std::vector<long> Sizes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sizes;
    }
    std::vector<BYTE> Data()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_arrivals;
    std::vector<long> m_sizes;
    std::vector<BYTE> m_data;
};

// The capture filter of the recording device with the friendly name, found through the
// system device enumerator (which is also what makes the devices known to monikers).
IBaseFilter* BindMicrophone()
{
    ICreateDevEnum* pDevices = nullptr;
    IEnumMoniker* pEnum = nullptr;
    IBaseFilter* pFilter = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevices)))) {
        return nullptr;
    }
    if (pDevices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &pEnum, 0) == S_OK) {
        IMoniker* pMoniker = nullptr;
        while (pFilter == nullptr && pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
            IPropertyBag* pBag = nullptr;
            if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
                VARIANT name;
                VariantInit(&name);
                if (SUCCEEDED(pBag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
                    std::wcscmp(name.bstrVal, kMicrophone) == 0) {
                    pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
                }
                VariantClear(&name);
                pBag->Release();
            }
            pMoniker->Release();
        }
        pEnum->Release();
    }
    pDevices->Release();
    return pFilter;
}

IPin* FirstPin(IBaseFilter* pFilter, PIN_DIRECTION wanted)
{
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) {
        return nullptr;
    }
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pPin->QueryDirection(&direction)) && direction == wanted) {
            break;
        }
        pPin->Release();
        pPin = nullptr;
    }
    pEnum->Release();
    return pPin;
}

void Configure(IPin* pPin, const Request& request)
{
    if (request.setFormat) {
        SetCapturePcmFormat(pPin);
    }
    if (request.count > 0) {
        SuggestCaptureBuffers(pPin, request.count, request.size);
    }
}

// The allocator the grabber's input was given: count and size of its buffers.
ALLOCATOR_PROPERTIES AgreedAllocator(IPin* pInput)
{
    ALLOCATOR_PROPERTIES props = {};
    IMemInputPin* pMemInput = nullptr;
    if (SUCCEEDED(pInput->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput)))) {
        IMemAllocator* pAllocator = nullptr;
        if (SUCCEEDED(pMemInput->GetAllocator(&pAllocator))) {
            pAllocator->GetProperties(&props);
            pAllocator->Release();
        }
        pMemInput->Release();
    }
    return props;
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct ToneFigures {
    double pitch = 0.0; // measured inside the buffers
    int breaks = 0;     // buffer boundaries where the tone's phase jumps
    int boundaries = 0;
};

// The left channel's 440 Hz component over frames [begin, end), with every frame of the
// stream counted as one sample period: where the stream runs on unbroken its phase stays put.
std::complex<double> ToneAt(const std::vector<BYTE>& data, int channels, double omega, size_t begin, size_t end)
{
    std::complex<double> sum;
    for (size_t n = begin; n < end; ++n) {
        short value;
        std::memcpy(&value, &data[n * 2 * static_cast<size_t>(channels)], sizeof value);
        sum += static_cast<double>(value) * std::polar(1.0, -omega * static_cast<double>(n));
    }
    return sum;
}

// The pitch comes from the phase advance between the halves of each buffer, which dropped
// data cannot touch; a phase jump from one buffer to the next means frames went missing (or
// were added) between them; 0.05 rad is less than one frame of the tone.
ToneFigures AnalyseTone(const std::vector<BYTE>& data, const std::vector<long>& sizes, int sampleRate, int channels)
{
    ToneFigures figures;
    const double omega = 2.0 * kPi * kTone / sampleRate;
    const size_t frameBytes = 2 * static_cast<size_t>(channels);
    std::vector<double> pitches;
    std::complex<double> previous;
    size_t begin = 0;
    for (long size : sizes) {
        const size_t frames = static_cast<size_t>(size) / frameBytes;
        const size_t half = frames / 2;
        if (half >= static_cast<size_t>(sampleRate) / 200) {
            const std::complex<double> first = ToneAt(data, channels, omega, begin, begin + half);
            const std::complex<double> second = ToneAt(data, channels, omega, begin + half, begin + 2 * half);
            pitches.push_back(kTone + std::arg(second * std::conj(first)) * sampleRate / (2.0 * kPi * half));
            const std::complex<double> whole = first + second;
            if (std::abs(previous) > 0.0) {
                ++figures.boundaries;
                if (std::abs(std::arg(whole * std::conj(previous))) > 0.05) {
                    ++figures.breaks;
                }
            }
            previous = whole;
        }
        begin += frames;
    }
    figures.pitch = Median(pitches);
    return figures;
}

std::string Describe(const Request& request)
{
    char text[64];
    if (request.count > 0) {
        std::snprintf(text, sizeof text, "%ldx%ld", request.count, request.size);
    } else {
        std::snprintf(text, sizeof text, "no suggestion");
    }
    return std::string(text) + (request.setFormat ? ", 44100/16/2" : ", filter's format");
}

// Runs one case for the given seconds and prints its figures; false when the graph fails.
bool Measure(const Request& request, int seconds)
{
    IBaseFilter* pMicrophone = BindMicrophone();
    ArrivalRecorder recorder;
    IBaseFilter* pGrabber = nullptr;
    const HRESULT created = CreateAudioGrabber(&recorder, &pGrabber);
    if (pMicrophone == nullptr || FAILED(created)) {
        std::printf("cannot create the test microphone's capture filter (%s) or the Sample Grabber (0x%08lx)\n",
                    pMicrophone != nullptr ? "made" : "not made", static_cast<unsigned long>(created));
        if (pGrabber != nullptr) {
            pGrabber->Release();
        }
        if (pMicrophone != nullptr) {
            pMicrophone->Release();
        }
        return false;
    }
    TestGraph graph;
    graph.Add(pMicrophone, L"Microphone");
    graph.Add(pGrabber, L"Grabber");
    IPin* pOut = FirstPin(pMicrophone, PINDIR_OUTPUT);
    IPin* pIn = FirstPin(pGrabber, PINDIR_INPUT);
    HRESULT hr = E_FAIL;
    if (pOut != nullptr && pIn != nullptr) {
        Configure(pOut, request);
        hr = graph.Connect(pOut, pIn);
    }
    AM_MEDIA_TYPE connected = {};
    WAVEFORMATEX wave = {};
    if (SUCCEEDED(hr) && SUCCEEDED(pOut->ConnectionMediaType(&connected))) {
        if (connected.pbFormat != nullptr && connected.cbFormat >= sizeof(PCMWAVEFORMAT)) {
            std::memcpy(&wave, connected.pbFormat, sizeof(PCMWAVEFORMAT));
        }
        FreeMediaType(connected);
    }
    const ALLOCATOR_PROPERTIES agreed = SUCCEEDED(hr) ? AgreedAllocator(pIn) : ALLOCATOR_PROPERTIES{};
    if (pOut != nullptr) {
        pOut->Release();
    }
    if (pIn != nullptr) {
        pIn->Release();
    }
    if (FAILED(hr) || wave.nBlockAlign == 0) {
        std::printf("%-32s cannot connect: 0x%08lx\n", Describe(request).c_str(), static_cast<unsigned long>(hr));
        pGrabber->Release();
        pMicrophone->Release();
        return false;
    }
    const double started = Now();
    graph.Run();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const double ended = Now();
    graph.Close();
    pGrabber->Release();
    pMicrophone->Release();

    const std::vector<double> arrivals = recorder.Arrivals();
    const std::vector<long> sizes = recorder.Sizes();
    const std::vector<BYTE> data = recorder.Data();
    const double frames = static_cast<double>(data.size()) / wave.nBlockAlign;
    const double first = arrivals.empty() ? ended - started : arrivals.front() - started;
    std::vector<double> gaps;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        gaps.push_back(1000.0 * (arrivals[i] - arrivals[i - 1]));
    }
    std::vector<double> sizeValues(sizes.begin(), sizes.end());
    const double steadyFrames = arrivals.empty() ? 0.0 : frames - static_cast<double>(sizes.front()) / wave.nBlockAlign;
    const double steadySpan = arrivals.size() < 2 ? 1.0 : arrivals.back() - arrivals.front();
    std::printf("%-32s %lu/%u/%u  agreed %ldx%ld  first %.2f s  %.0f frames/s (%.0f %%), steady %.0f frames/s  "
                "%.1f buffers/s of %.0f bytes, median gap %.1f ms",
                Describe(request).c_str(), wave.nSamplesPerSec, wave.wBitsPerSample, wave.nChannels, agreed.cBuffers,
                agreed.cbBuffer, first, frames / seconds, 100.0 * frames / seconds / wave.nSamplesPerSec,
                steadyFrames / steadySpan, static_cast<double>(arrivals.size()) / seconds, Median(sizeValues),
                Median(gaps));
    if (wave.wFormatTag == WAVE_FORMAT_PCM && wave.wBitsPerSample == 16) {
        const ToneFigures tone = AnalyseTone(data, sizes, static_cast<int>(wave.nSamplesPerSec), wave.nChannels);
        std::printf("  tone %.2f Hz, phase breaks at %d of %d buffer boundaries", tone.pitch, tone.breaks,
                    tone.boundaries);
    }
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ComApartment com;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 3) {
        const Request request = {std::atol(argv[2]), std::atol(argv[3]), !(argc > 4 && std::strcmp(argv[4], "default") == 0)};
        return Measure(request, seconds) ? 0 : 1;
    }
    bool measured = true;
    for (const Request& request : kCases) {
        measured = Measure(request, seconds) && measured;
    }
    return measured ? 0 : 1;
}
