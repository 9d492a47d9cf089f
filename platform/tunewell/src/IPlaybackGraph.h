#pragma once
// What the player asks of the graph that plays its file. CPlaybackGraph is the DirectShow one;
// tests put stand-ins in its place (see PlaybackGraphMaker.h). Used on the player's thread only.

#include <windows.h>

#include <strmif.h>

class IPlaybackGraph {
public:
    virtual ~IPlaybackGraph() = default;

    // Builds the graph for the file; a failure code when the file is missing, cannot be
    // rendered or has no duration.
    virtual HRESULT Open(const wchar_t* path) = 0;
    virtual REFERENCE_TIME Duration() const = 0;

    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Stops the graph where it is.
    virtual HRESULT Stop() = 0;
    // Goes back to the start of the file.
    virtual HRESULT Rewind() = 0;
    // The state the graph is in, or is on its way to.
    virtual FILTER_STATE State() const = 0;
    virtual HRESULT Position(REFERENCE_TIME* position) const = 0;

    // Signalled while notices of the graph wait to be taken; null for a graph without notices.
    virtual HANDLE NoticeEvent() const = 0;
    // Takes every waiting notice; true when one of them says that playback has ended, at the
    // end of the file or by an error that aborted it.
    virtual bool TakeEndNotices() = 0;
};
