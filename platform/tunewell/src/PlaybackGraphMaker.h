#pragma once
// Where players get their graphs: DirectShow's by default; tests put in a maker of stand-ins
// to play graphs that fail or hang on request.

#include <functional>
#include <memory>

#include "IPlaybackGraph.h"

using PlaybackGraphMaker = std::function<std::unique_ptr<IPlaybackGraph>()>;

// A new graph from the current maker.
std::unique_ptr<IPlaybackGraph> MakePlaybackGraph();
// Graphs made from now on come from maker; an empty maker brings DirectShow's back.
void SetPlaybackGraphMaker(PlaybackGraphMaker maker);
