/*
 * Keeps one replaceable maker, shared between threads under a mutex, and falls back to
 * CPlaybackGraph while it is empty.
 */
#include "PlaybackGraphMaker.h"

#include <mutex>

#include "PlaybackGraph.h"

namespace {

std::mutex g_makerLock;
PlaybackGraphMaker g_maker;

} // namespace

std::unique_ptr<IPlaybackGraph> MakePlaybackGraph()
{
    // Copied so that it runs after the lock is released: a maker that hangs, or calls
    // SetPlaybackGraphMaker itself, does not block on g_makerLock.
    PlaybackGraphMaker maker;
    {
        std::lock_guard<std::mutex> hold(g_makerLock);
        maker = g_maker;
    }
    if (maker)
        return maker();
    return std::unique_ptr<IPlaybackGraph>(new CPlaybackGraph);
}

void SetPlaybackGraphMaker(PlaybackGraphMaker maker)
{
    std::lock_guard<std::mutex> hold(g_makerLock);
    g_maker = std::move(maker);
}
