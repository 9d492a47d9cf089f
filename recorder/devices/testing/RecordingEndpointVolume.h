/*
 * Stands in for a capture endpoint's volume with plain members and no audio device behind it.
 * Setting the master scalar logs the call and, when the value is in range, changes what the next
 * read returns; the decibel range is fixed at construction. The remaining volume calls answer
 * E_NOTIMPL, so code under test that strays to them gets a failure instead of a made-up value.
 */
#pragma once
// An endpoint volume that keeps its master scalar and records every scalar it is given with
// the event context it came with. The test that makes it holds the first reference; the
// reference count shows whether the code under test released the ones it took.

#include <windows.h>
#include <endpointvolume.h>

#include <utility>
#include <vector>

class RecordingEndpointVolume : public IAudioEndpointVolume {
public:
    RecordingEndpointVolume(float minimumDb, float maximumDb, float scalar)
        : m_minimumDb(minimumDb), m_maximumDb(maximumDb), m_scalar(scalar)
    {
    }
    virtual ~RecordingEndpointVolume() = default;

    ULONG References() const { return m_references; }
    // Every scalar set, with whether an event context came with it.
    std::vector<std::pair<float, bool>> scalarsSet;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Only the two interfaces this object has are given out; for another one the out pointer
        // is nulled, as COM requires.
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IAudioEndpointVolume)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IAudioEndpointVolume*>(this);
        // The pointer handed out counts as a new reference, which the caller has to release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    // Reaching zero does not delete the object: its maker owns its lifetime and can still read the
    // count and the log afterwards. The count is a plain integer, so calls must not overlap
    // between threads.
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }

    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID context) override
    {
        // Logged before the range check, so a refused value shows up too: 1.5 is added to
        // scalarsSet, but m_scalar stays as it was.
        scalarsSet.emplace_back(level, context != nullptr);
        if (level < 0.0f || level > 1.0f)
            return E_INVALIDARG;
        m_scalar = level;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override
    {
        if (!level)
            return E_POINTER;
        *level = m_scalar;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(float* minimum, float* maximum, float* increment) override
    {
        // All three pointers are required, even when the caller has no use for the increment.
        if (!minimum || !maximum || !increment)
            return E_POINTER;
        *minimum = m_minimumDb;
        *maximum = m_maximumDb;
        *increment = 0.5f;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT, float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMute(BOOL, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMute(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }

private:
    // Starts at 1 for the maker, so a count back at 1 means that the references taken since were
    // released.
    ULONG m_references = 1;
    float m_minimumDb;
    float m_maximumDb;
    float m_scalar;
};
