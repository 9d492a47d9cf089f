#pragma once
// Makes chosen nothrow allocations fail, so tests can reach the out-of-memory roads of code
// that allocates with new (std::nothrow). A program that uses this replaces the nothrow
// forms of operator new for all of its own code (not for the DLLs it loads); they allocate
// as usual unless a failure is armed.

#include <cstddef>

class NothrowAllocationFaults {
public:
    // From now on, nothrow allocations of exactly `size` bytes fail, except the first
    // `spared` of them.
    NothrowAllocationFaults(std::size_t size, int spared);
    // Allocations succeed again.
    ~NothrowAllocationFaults();
    NothrowAllocationFaults(const NothrowAllocationFaults&) = delete;
    NothrowAllocationFaults& operator=(const NothrowAllocationFaults&) = delete;

    // How many allocations were made to fail.
    int Failed() const;
};
