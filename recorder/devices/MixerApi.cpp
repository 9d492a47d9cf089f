#include "MixerApi.h"

#include <atomic>

#include "WinmmMixerApi.h"

namespace {

// Read by the start-up worker and the UI thread.
std::atomic<IMixerApi*> g_installedApi{nullptr};

}  // namespace

IMixerApi& MixerApi()
{
    static CWinmmMixerApi system;
    IMixerApi* installed = g_installedApi.load();
    return installed ? *installed : system;
}

IMixerApi* InstallMixerApi(IMixerApi* api)
{
    return g_installedApi.exchange(api);
}
