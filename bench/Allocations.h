// Every allocation of the benchmark process through operator new is counted here; a figure takes the
// difference around the code it measures.
#pragma once

#include <atomic>
#include <cstddef>

extern std::atomic<size_t> g_allocations;

/// The allocations made so far on the calling thread.
size_t threadAllocations();
