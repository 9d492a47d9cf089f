#pragma once
// The recording graph: capture filters, the mixing filter and the Sample Grabber.

#include "DSGraph.h"

class DSAudioGraph : public DSGraph {
public:
    // Its device map stays empty: the devices are bound by the names the enumeration graph
    // listed.
    DSAudioGraph() : DSGraph(false) {}
    // Lets the Sample Grabber go before the graph is stopped and released.
    ~DSAudioGraph() override;
};
