#pragma once
// Pieces the loopback source's simulated-capture tests share: a fixed pseudo-random sequence
// for jitter, and the base of the endpoint's capture streams they script.

#include <windows.h>
#include <audioclient.h>

// A small fixed pseudo-random sequence in [0, 1), the same every run for a seed.
class Jitter {
public:
    explicit Jitter(unsigned long long seed) : m_state(seed) {}

    double Next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }

private:
    unsigned long long m_state;
};

// A capture stream that lives on the stack of whoever reads it: it counts no references.
class StackCaptureClient : public IAudioCaptureClient {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IAudioCaptureClient))) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};
