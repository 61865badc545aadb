#pragma once
#include <atomic>
#include <cstdint>

namespace orcavix {

// How far a proposal read has come, shared between the thread that reads and
// the window that waits for it: the reader advances it, the window looks at
// it and may ask the read to stop.
class ReadProgress
{
public:
    // Share of the read done, 0 to 100.
    int percent() const { return m_percent.load(std::memory_order_relaxed); }
    // Asks the read to end at its next step; it then throws stoppedError().
    void requestStop() { m_stop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }

    // The reader's side: of the step that covers [from, to] percent of the
    // read, `done` of `total` units are through. Cheap enough to call for
    // every piece read; throws when a stop was asked for.
    void advance(int from, int to, uint64_t done, uint64_t total);
    // Throws the stop's error when a stop was asked for.
    void checkStop() const;

    // "A leitura da proposta foi interrompida."
    static const char *stoppedMessage();

private:
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_stop{false};
};

// The steps of a read and their shares, measured on big proposals: libxml2's
// parse of the file, the read mapping, then freeing the file's tree and
// building the tables' content.
namespace readsteps {
inline constexpr int ParseEnd = 55;
inline constexpr int MappingEnd = 90;
} // namespace readsteps

} // namespace orcavix
