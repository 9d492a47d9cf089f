#pragma once
// The recording graph: capture filters, the mixing filter and the Sample Grabber.

#include "DSGraph.h"

class DSAudioGraph : public DSGraph {
public:
    DSAudioGraph() = default;
    // Lets the Sample Grabber go before the graph is stopped and released.
    ~DSAudioGraph() override;
};
