/*
 * Catches errors escaping event delivery and shows their message in the error box over the active
 * window.
 */
#include "widgets/application.h"

#include "proposal/base/error.h"
#include "widgets/dialogs.h"

bool OrcavixApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const orcavix::Error &e) {
        dialogs::showError(activeWindow(), e.what());
    } catch (const std::exception &e) {
        dialogs::showError(activeWindow(), e.what());
    }
    // Reached only after a catch: the failed event counts as unhandled.
    return false;
}
