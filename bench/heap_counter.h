#pragma once
#include <cstdint>

// Live heap bytes of the process, counted by the replaced global operator new
// and delete and by libxml2's allocation hooks (malloc_usable_size of every block).
namespace bench::heap {

// Routes libxml2's allocations through the counters. Call first thing in
// main, before anything initialises libxml2.
void countXmlAllocations();

// Bytes currently live.
int64_t current();
// Highest live bytes since the last resetPeak.
int64_t peak();
// Starts a new peak at the current live bytes.
void resetPeak();

// Peak live bytes of one phase above what was live when it started.
class Phase
{
public:
    Phase() : m_start(current()) { resetPeak(); }
    int64_t peakAboveStart() const { return peak() - m_start; }

private:
    int64_t m_start;
};

} // namespace bench::heap
