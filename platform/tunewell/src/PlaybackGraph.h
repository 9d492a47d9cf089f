#pragma once
// The DirectShow graph that plays one file: the filter graph manager renders the file to the
// default sound output and runs, pauses, stops and seeks it. Used on one thread, inside a COM
// apartment.

#include <windows.h>

#include <control.h>
#include <strmif.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

class CPlaybackGraph {
public:
    CPlaybackGraph() = default;
    // Stops the graph before letting it go, so the sound ends with it.
    ~CPlaybackGraph();
    CPlaybackGraph(const CPlaybackGraph&) = delete;
    CPlaybackGraph& operator=(const CPlaybackGraph&) = delete;

    // Builds the graph for the file; a failure code when the file is missing, cannot be
    // rendered or has no duration.
    HRESULT Open(const wchar_t* path);
    REFERENCE_TIME Duration() const { return m_duration; }

    HRESULT Run();
    HRESULT Pause();
    // Stops and goes back to the start.
    HRESULT Stop();
    HRESULT Position(REFERENCE_TIME* position) const;

    // Signalled while notices of the graph wait to be taken.
    HANDLE NoticeEvent() const;
    // Takes every waiting notice; true when one of them says that playback has ended, at the
    // end of the file or by an error that aborted it.
    bool TakeEndNotices();

private:
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IMediaSeeking> m_seeking;
    Microsoft::WRL::ComPtr<IMediaEvent> m_events;
    REFERENCE_TIME m_duration = 0;
};
