#pragma once
// A capture filter for tests: one output pin offering a fixed list of audio types, with
// IAMStreamConfig and IAMBufferNegotiation when its variant has them. Only the variant that
// streams delivers anything (a tone, in real time, from a thread of its own while it runs); it
// records what its pin is asked (ICaptureTestRecord). SetFormat changes the format the pin
// reports and the type it will be connected with next; it does not reconnect the pin.

#include <streams.h>

#include "CaptureTestIds.h"

struct TestFormat {
    enum Kind { Pcm, Extensible, Unknown };
    DWORD samplesPerSec;
    WORD bitsPerSample;
    WORD channels;
    Kind kind;
};

struct CaptureVariant {
    const CLSID* clsid;
    const wchar_t* name;
    const wchar_t* instance; // ends its moniker's display name
    const TestFormat* formats;
    int formatCount;
    bool streamConfig;
    bool bufferNegotiation;
    // What Run answers when it fails; S_OK for a filter that runs.
    HRESULT startFailure = S_OK;
    // What Pause answers when it fails; S_OK for a filter that pauses.
    HRESULT pauseFailure = S_OK;
    // Whether it delivers a tone while it runs, and whether its Stop is held.
    bool streams = false;
    bool holdsStop = false;
};

// Every capture variant the server registers.
extern const CaptureVariant g_captureVariants[];
extern const int g_captureVariantCount;

class TestCaptureFilter;

class TestCapturePin : public CBaseOutputPin, public IAMStreamConfig, public IAMBufferNegotiation {
public:
    TestCapturePin(TestCaptureFilter* pFilter, CCritSec* pLock, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;
    // IAMBufferNegotiation
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* pprop) override;
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* pprop) override;

private:
    TestCaptureFilter* m_pCapture;
};

class TestCaptureFilter : public CBaseFilter, public ICaptureTestRecord {
public:
    static CUnknown* Create(const CaptureVariant& variant, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    // ICaptureTestRecord
    STDMETHODIMP GetSetFormatCount(LONG* pCount) override;
    STDMETHODIMP GetCurrentFormat(AM_MEDIA_TYPE** ppType) override;
    STDMETHODIMP GetSuggestedAllocator(ALLOCATOR_PROPERTIES* pProperties) override;

private:
    friend class TestCapturePin;
    TestCaptureFilter(const CaptureVariant& variant, HRESULT* phr);

    // The variant's type at that position, or false past the last.
    bool TypeAt(int position, CMediaType* pType) const;
    static DWORD WINAPI StreamThread(LPVOID param);
    // Delivers the tone buffer after buffer, each when its time has come, until told to end.
    void Stream();
    void EndStreaming();

    const CaptureVariant& m_variant;
    CCritSec m_lock;
    TestCapturePin m_pin;
    CMediaType m_current;
    LONG m_setFormats = 0;
    bool m_suggested = false;
    ALLOCATOR_PROPERTIES m_suggestion = {};
    HANDLE m_streamThread = nullptr;
    HANDLE m_endStream = nullptr;
};
