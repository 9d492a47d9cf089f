// The player library built with stand-in graphs whose load hangs until the host process's
// event "TunewellUnloadProbe<process id>" is set: a library in which the unload probe can leave
// a thread behind.

#include <windows.h>

#include <memory>
#include <string>

#include "PlaybackGraphMaker.h"
#include "StandInGraph.h"

namespace {

class HangingGraphs {
public:
    HangingGraphs()
    {
        const std::wstring name = L"TunewellUnloadProbe" + std::to_wstring(GetCurrentProcessId());
        m_release = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
        m_script->openHangsUntil = m_release;
        std::shared_ptr<StandInScript> script = m_script;
        SetPlaybackGraphMaker([script] { return std::unique_ptr<IPlaybackGraph>(new StandInGraph(script)); });
    }
    ~HangingGraphs()
    {
        if (m_release)
            CloseHandle(m_release);
    }
    HangingGraphs(const HangingGraphs&) = delete;
    HangingGraphs& operator=(const HangingGraphs&) = delete;

private:
    std::shared_ptr<StandInScript> m_script = std::make_shared<StandInScript>();
    HANDLE m_release = nullptr;
};

// Made as the library loads.
const HangingGraphs g_graphs;

} // namespace
