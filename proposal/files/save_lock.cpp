/*
 * SaveLock's constructor takes the platform's exclusive save lock, retrying every 20 ms until the
 * deadline and throwing once it passes.
 */
#include "proposal/files/save_lock.h"

#include "proposal/base/error.h"

#include <thread>

namespace orcavix {

SaveLock::SaveLock(const std::string &path, std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        switch (attempt(path, m_held)) {
        case Attempt::Taken:
        case Attempt::Unlocked: // the save goes on as it would without
            return;
        // A replaced file is tried again at once, without sleeping.
        case Attempt::Replaced: // lock the new file at once
            continue;
        case Attempt::Busy:
            break;
        }
        // The deadline follows a first try, so a zero wait still attempts the lock once.
        if (Clock::now() >= deadline)
            throw Error("O arquivo de proposta \"" + path +
                        "\" está sendo gravado por outro programa. Nada foi gravado, e as "
                        "alterações continuam pendentes: salve de novo daqui a pouco");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace orcavix
