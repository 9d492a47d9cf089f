#pragma once
// The recorder's holder of DirectShow state: the enumeration graph with the machine's audio
// capture devices, and, from the first recording on, the recording graph with its capture
// devices.
//
// COM: the constructor enters a single-threaded apartment on the calling thread (the
// start-up worker). That thread leaves it again, after the enumeration graph has let go of
// its filter graph manager, through LeaveCreatingThread; a session destroyed on the thread
// that made it leaves it in the destructor instead, after every graph and device is
// released. The recording graph lives in the apartment of the thread that builds it.

#include <control.h>

#include <memory>
#include <vector>

#include "CaptureFormat.h"
#include "DSAudioCaptureDevice.h"
#include "DSAudioGraph.h"
#include "DSGraph.h"
#include "DSGraphStop.h"

class DSCaptureSession {
public:
    DSCaptureSession();
    ~DSCaptureSession();
    DSCaptureSession(const DSCaptureSession&) = delete;
    DSCaptureSession& operator=(const DSCaptureSession&) = delete;

    // Deletes the recording graph (which stops it) and every capture device. A graph whose
    // StopWithin has not returned is not waited for: it and the devices are left to its stop,
    // which lets them go once the graph has stopped.
    void ReleaseRecordingGraph();
    // On the thread that made the session, before it ends: the enumeration graph keeps its
    // device map but releases its COM objects, and the thread leaves the apartment that the
    // constructor entered. Later calls do nothing.
    void LeaveCreatingThread();

    // Builds the recording graph from up to `count` display names (wide strings, CString
    // or const wchar_t*), the microphone's first; an empty name ends the list. Each name
    // that binds becomes a capture device and the next mixer input. *ppMixer receives the
    // mixing filter with one reference for the caller, or null; it stays set even when a
    // later step fails and the recording graph is dropped. Call once, while there is no
    // recording graph, on a thread in COM.
    template <typename... Names>
    void BuildRecordingGraph(IBaseFilter** ppMixer, const CaptureFormat* pFormat, int count, const Names&... names)
    {
        const wchar_t* const list[] = {static_cast<const wchar_t*>(names)..., nullptr};
        const int supplied = static_cast<int>(sizeof...(names));
        BuildRecordingGraphFrom(ppMixer, pFormat, count < supplied ? count : supplied, list);
    }

    // IMediaControl on the recording graph; nothing without one. Run reports its result
    // (E_UNEXPECTED without a graph): a device that cannot start, or a graph that is not
    // there, must not pass for a recording. A Run that fails leaves every filter stopped.
    HRESULT Run();
    void Pause();
    void Stop();
    // Stops the recording graph on a thread of its own and waits for it at most boundMs; true
    // when it has stopped (or there is none). A graph that has not is left alone until
    // ReleaseRecordingGraph lets it go: StopPending() says so, and a later StopWithin only
    // waits for that stop again.
    bool StopWithin(DWORD boundMs);
    // Whether the last StopWithin gave up on a graph that is still the recording graph.
    bool StopPending() const { return m_pendingStop != nullptr; }

    // The enumeration graph, whose device map the main window reads.
    DSGraph* GetEnumGraph() const { return m_pEnumGraph; }
    // Null until built, and after a build that failed.
    DSAudioGraph* GetRecordingGraph() const { return m_pRecordingGraph; }
    const std::vector<DSCaptureDevice*>& GetDevices() const { return m_devices; }

private:
    void BuildRecordingGraphFrom(IBaseFilter** ppMixer, const CaptureFormat* pFormat, int count,
                                 const wchar_t* const* names);
    // The filters of the devices that bind, in order; the devices join the session.
    DSFilterList BindCaptureDevices(int count, const wchar_t* const* names);
    // Stops each filter of the recording graph, which is there, one by one.
    void StopEveryFilter();
    // The recording graph's IMediaControl with one reference, or null.
    IMediaControl* RecordingGraphControl() const;

    std::vector<DSCaptureDevice*> m_devices;
    DSGraph* m_pEnumGraph;
    DSAudioGraph* m_pRecordingGraph;
    // The stop of the recording graph that had not returned when StopWithin gave up on it.
    std::shared_ptr<DSGraphStop> m_pendingStop;
    // The thread whose apartment the constructor entered, and whether it still has to leave.
    DWORD m_creatingThread;
    bool m_inCreatingApartment;
};
