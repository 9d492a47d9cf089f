#pragma once
// The state of each graph a test's players made, one cell per graph, written by that graph
// alone on its player's thread: a graph left behind that ends later writes its own cell, never
// the one of the graph that took its place, and the test reads them without touching a graph.

#include <windows.h>

#include <strmif.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class GraphStates {
public:
    using Cell = std::shared_ptr<std::atomic<int>>;

    // A new graph's cell, stopped.
    Cell Add();
    int Count() const;
    // The state of the graph made n-th (from 0), or of the last one made; stopped when none.
    FILTER_STATE Of(int n) const;
    FILTER_STATE Last() const;

private:
    mutable std::mutex m_lock;
    std::vector<Cell> m_cells;
};
