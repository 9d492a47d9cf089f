#pragma once
// Helpers for the loopback source's tests: the library loaded by file name as a host loads
// it, a tone played into the default output, a Windows program run to its end, and the
// strongest frequency of delivered PCM.

#include <streams.h>

#include <string>
#include <vector>

// LarkLoopback.dll beside the test, and a source filter from its class factory.
class LoopbackLibrary {
public:
    LoopbackLibrary();
    ~LoopbackLibrary();
    LoopbackLibrary(const LoopbackLibrary&) = delete;
    LoopbackLibrary& operator=(const LoopbackLibrary&) = delete;

    bool Loaded() const { return m_getClassObject != nullptr; }
    // A new source filter with one reference for the caller, or NULL.
    IBaseFilter* CreateSource();
    static std::wstring Path();

private:
    typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
    HMODULE m_module;
    GetClassObjectFn m_getClassObject = nullptr;
};

// A sine tone at half of full scale that the test PulseAudio plays into its default output
// (module-sine) until destroyed. It is generated inside the sound server, so a busy machine
// cannot starve it as it can a player under Wine.
class PulseTone {
public:
    explicit PulseTone(int frequency);
    ~PulseTone();
    PulseTone(const PulseTone&) = delete;
    PulseTone& operator=(const PulseTone&) = delete;

    bool Playing() const { return m_module > 0; }

private:
    int m_module = 0;
};

// Runs a command of the test PulseAudio (pactl ARGUMENTS); its exit code, and its output.
int Pactl(const std::string& arguments, std::string* output = nullptr);

// Runs a command line and waits for it up to timeoutMs; its exit code, or -1 when it could
// not start or did not end in time.
int RunProgram(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// The left channel of interleaved 16-bit stereo values.
std::vector<short> LeftChannel(const std::vector<short>& stereo);
// The frequency (50 to 5000 Hz, to 1 Hz) at which mono PCM has the most energy, found by a
// Goertzel scan.
double StrongestFrequency(const std::vector<short>& mono, double sampleRate);
// The amplitude spectrum of count mono samples (count a power of two) under a 4-term
// Blackman-Harris window (side lobes below -92 dB): bin k is frequency k * sampleRate / count,
// and a sine of amplitude A shows as A at its bin.
std::vector<double> AmplitudeSpectrum(const short* mono, size_t count);
// The largest absolute value.
int Peak(const std::vector<short>& values);
