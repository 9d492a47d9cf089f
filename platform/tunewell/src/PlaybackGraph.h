#pragma once
// The DirectShow graph that plays one file to the default sound output, and runs, pauses, stops
// and seeks it. Under Wine the file goes through Wine's decoding parser straight into a sound
// renderer; elsewhere the filter graph manager renders it. Used on one thread, inside a COM
// apartment.

#include <windows.h>

#include <control.h>
#include <strmif.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <vector>

#include "IPlaybackGraph.h"

class CPlaybackGraph : public IPlaybackGraph {
public:
    CPlaybackGraph() = default;
    // Stops the graph before letting it go, so the sound ends with it.
    ~CPlaybackGraph() override;
    CPlaybackGraph(const CPlaybackGraph&) = delete;
    CPlaybackGraph& operator=(const CPlaybackGraph&) = delete;

    HRESULT Open(const wchar_t* path) override;
    REFERENCE_TIME Duration() const override { return m_duration; }

    HRESULT Run() override;
    HRESULT Pause() override;
    // Keeps the decoding parser's samples out of the sound renderers while they stop.
    HRESULT Stop() override;
    HRESULT Rewind() override;
    FILTER_STATE State() const override;
    HRESULT Position(REFERENCE_TIME* position) const override;

    HANDLE NoticeEvent() const override;
    bool TakeEndNotices() override;

    // The built graph, to see what it is made of.
    IFilterGraph* FilterGraph() const { return m_graph.Get(); }

private:
    HRESULT RenderWithGraphManager(const wchar_t* path);
    HRESULT BuildThroughDecodingParser(const wchar_t* path, IBaseFilter* parser);
    HRESULT ConnectToSoundRenderer(IPin* out);

    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    std::vector<Microsoft::WRL::ComPtr<IPin>> m_rendererPins; // fed by Wine's decoding parser
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IMediaSeeking> m_seeking;
    Microsoft::WRL::ComPtr<IMediaEvent> m_events;
    REFERENCE_TIME m_duration = 0;
};
