#include "LoopbackTesting.h"

#include <cmath>
#include <cstdlib>

#include "LoopbackIds.h"

namespace {

const double kPi = 3.14159265358979323846;

double GoertzelPower(const std::vector<short>& mono, double frequency, double sampleRate)
{
    const double coefficient = 2 * std::cos(2 * kPi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (short value : mono) {
        const double current = value + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

} // namespace

LoopbackLibrary::LoopbackLibrary() : m_module(LoadLibraryW(LOOPBACK_LIBRARY_NAME))
{
    if (m_module != nullptr) {
        m_getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module, "DllGetClassObject")));
    }
}

LoopbackLibrary::~LoopbackLibrary()
{
    if (m_module != nullptr) {
        FreeLibrary(m_module);
    }
}

IBaseFilter* LoopbackLibrary::CreateSource()
{
    IClassFactory* pFactory = nullptr;
    if (FAILED(m_getClassObject(CLSID_VirtualAudioCapturer, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)))) {
        return nullptr;
    }
    IBaseFilter* pFilter = nullptr;
    pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
    pFactory->Release();
    return pFilter;
}

std::wstring LoopbackLibrary::Path()
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + LOOPBACK_LIBRARY_NAME;
}

TonePlayer::TonePlayer(double frequency, DWORD sampleRate) : m_pcm(sampleRate * 2)
{
    for (DWORD i = 0; i < sampleRate; ++i) {
        const short value = static_cast<short>(std::lround(16383.0 * std::sin(2 * kPi * frequency * i / sampleRate)));
        m_pcm[2 * i] = m_pcm[2 * i + 1] = value;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = sampleRate * 4;
    m_result = waveOutOpen(&m_waveOut, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (m_result != MMSYSERR_NOERROR) {
        return;
    }
    m_header.lpData = reinterpret_cast<LPSTR>(m_pcm.data());
    m_header.dwBufferLength = static_cast<DWORD>(m_pcm.size() * sizeof(short));
    m_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    m_header.dwLoops = 3600;
    m_result = waveOutPrepareHeader(m_waveOut, &m_header, sizeof(m_header));
    if (m_result == MMSYSERR_NOERROR) {
        m_result = waveOutWrite(m_waveOut, &m_header, sizeof(m_header));
    }
}

TonePlayer::~TonePlayer()
{
    if (m_waveOut == nullptr) {
        return;
    }
    waveOutReset(m_waveOut);
    waveOutUnprepareHeader(m_waveOut, &m_header, sizeof(m_header));
    waveOutClose(m_waveOut);
}

int RunProgram(const std::wstring& commandLine, DWORD timeoutMs)
{
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

std::vector<short> LeftChannel(const std::vector<short>& stereo)
{
    std::vector<short> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = stereo[2 * i];
    }
    return left;
}

double StrongestFrequency(const std::vector<short>& mono, double sampleRate)
{
    double best = 0;
    double bestPower = -1;
    for (double frequency = 50; frequency <= 5000; frequency += 10) {
        const double power = GoertzelPower(mono, frequency, sampleRate);
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    const double coarse = best;
    for (double frequency = coarse - 10; frequency <= coarse + 10; frequency += 1) {
        const double power = GoertzelPower(mono, frequency, sampleRate);
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

int Peak(const std::vector<short>& values)
{
    int peak = 0;
    for (short value : values) {
        peak = std::max(peak, std::abs(static_cast<int>(value)));
    }
    return peak;
}
