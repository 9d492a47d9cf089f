#pragma once
// "virtual-audio-capturer": a live audio capture source whose one pin delivers what the
// computer plays, as 44100 Hz 16-bit stereo PCM in real time.

#include <streams.h>

#include "LoopbackOutputPin.h"

class LoopbackCaptureFilter : public CBaseFilter {
public:
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    // A filter whose capture goes another way, with one reference for the caller (NULL when
    // out of memory): for tests of what the source does when its capture fails.
    static IBaseFilter* CreateWithCapture(LoopbackCapture::Attempt attempt, LoopbackCapture::Timing timing);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    // A live source has nothing to cue while paused: Pause and GetState say so with
    // VFW_S_CANT_CUE, and delivery is held until the next Run.
    STDMETHODIMP Pause() override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

private:
    LoopbackCaptureFilter(LPUNKNOWN pUnk, HRESULT* phr, LoopbackCapture::Attempt attempt = nullptr,
                          LoopbackCapture::Timing timing = {});

    CCritSec m_lock;
    LoopbackOutputPin m_pin;
};
