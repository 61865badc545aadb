#include "proposal/base/read_progress.h"

#include "proposal/base/error.h"

#include <algorithm>

namespace orcavix {

void ReadProgress::advance(int from, int to, uint64_t done, uint64_t total)
{
    checkStop();
    const uint64_t part = total == 0 ? 1 : std::min(done, total);
    const int at = from + static_cast<int>((to - from) * part / std::max<uint64_t>(total, 1));
    // Never backwards: a step that restarts its count does not undo the last.
    if (at > m_percent.load(std::memory_order_relaxed))
        m_percent.store(at, std::memory_order_relaxed);
}

void ReadProgress::checkStop() const
{
    if (stopRequested())
        throw Error(stoppedMessage());
}

const char *ReadProgress::stoppedMessage()
{
    return "A leitura da proposta foi interrompida.";
}

} // namespace orcavix
