#include "LoopbackTesting.h"

#include <algorithm>
#include <cstdlib>

#include "LinuxCommand.h"
#include "LoopbackIds.h"
#include "PcmTone.h"
#include "TempFolder.h"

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

PulseTone::PulseTone(int frequency)
{
    std::string output;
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

int Peak(const std::vector<short>& values)
{
    int peak = 0;
    for (short value : values) {
        peak = std::max(peak, std::abs(static_cast<int>(value)));
    }
    return peak;
}
