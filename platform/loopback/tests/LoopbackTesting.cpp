/*
 * Gives the tests a loopback source straight from the library's class factory, a tone generated by
 * the sound server, a way to run programs to their end, and measurements of PCM. The two classes
 * take their resource in the constructor and give it back in the destructor, so a failed start
 * shows only through Loaded() or Playing(), to be asked before use. The measuring functions keep
 * no state; stereo goes through LeftChannel before the frequency functions, which expect mono.
 */
#include "LoopbackTesting.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

#include "LinuxCommand.h"
#include "LoopbackIds.h"
#include "PcmTone.h"
#include "TempFolder.h"

LoopbackLibrary::LoopbackLibrary() : m_module(LoadLibraryW(LOOPBACK_LIBRARY_NAME))
{
    if (m_module != nullptr) {
        // The step through void (*)() keeps compilers from warning about a cast between unlike
        // function types.
        m_getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module, "DllGetClassObject")));
    }
}

LoopbackLibrary::~LoopbackLibrary()
{
    // Filters made here run code inside the library, so they must be released before this object
    // goes.
    if (m_module != nullptr) {
        FreeLibrary(m_module);
    }
}

// Needs Loaded() to be true, as the entry point is called without a check. If CreateInstance
// fails, pFilter is still null and that is what the caller gets.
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

PulseTone::PulseTone(int frequency)
{
    std::string output;
    // pactl prints the index of the module it loaded; text that is no number becomes 0, which
    // Playing() reports as false.
    if (Pactl("load-module module-sine frequency=" + std::to_string(frequency), &output) == 0) {
        m_module = std::atoi(output.c_str());
    }
}

PulseTone::~PulseTone()
{
    if (m_module > 0) {
        Pactl("unload-module " + std::to_string(m_module));
    }
}

int Pactl(const std::string& arguments, std::string* output)
{
    TempFolder folder;
    return RunLinuxCommand(folder.Path(), "pactl " + arguments, output);
}

int RunProgram(const std::wstring& commandLine, DWORD timeoutMs)
{
    // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    // Stays -1 when the wait runs out, even though the process is then ended with code 1.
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
    // A coarse pass in 10 Hz steps, then 1 Hz steps around its winner: 1000 is refined over 990 to
    // 1010. On equal power the earlier candidate stays.
    for (double frequency = 50; frequency <= 5000; frequency += 10) {
        const double power = GoertzelPower(mono.data(), mono.size(), frequency, sampleRate);
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    const double coarse = best;
    for (double frequency = coarse - 10; frequency <= coarse + 10; frequency += 1) {
        const double power = GoertzelPower(mono.data(), mono.size(), frequency, sampleRate);
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

std::vector<double> AmplitudeSpectrum(const short* mono, size_t count)
{
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> bins(count);
    double windowSum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double x = 2 * pi * i / count;
        const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowSum += window;
        bins[i] = mono[i] * window;
    }
    // Iterative radix-2 FFT: bit-reversed order, then butterflies.
    for (size_t i = 1, j = 0; i < count; ++i) {
        // j counts in reversed bits, carrying from the top: for count 8 it runs 4, 2, 6, 1, 5, 3,
        // 7. Swapping only when i < j keeps a pair from being swapped back.
        size_t bit = count >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(bins[i], bins[j]);
        }
    }
    for (size_t length = 2; length <= count; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * pi / length);
        for (size_t start = 0; start < count; start += length) {
            std::complex<double> twiddle = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = bins[start + k];
                const std::complex<double> odd = bins[start + k + length / 2] * twiddle;
                bins[start + k] = even + odd;
                bins[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
    std::vector<double> amplitudes(count / 2);
    for (size_t k = 0; k < amplitudes.size(); ++k) {
        // A real sine splits evenly between bin k and its mirror count - k, hence the 2; dividing
        // by windowSum undoes the window's attenuation.
        amplitudes[k] = 2 * std::abs(bins[k]) / windowSum;
    }
    return amplitudes;
}

int Peak(const std::vector<short>& values)
{
    int peak = 0;
    for (short value : values) {
        // Widened to int because -32768 has the absolute value 32768, which a short cannot hold.
        peak = std::max(peak, std::abs(static_cast<int>(value)));
    }
    return peak;
}
