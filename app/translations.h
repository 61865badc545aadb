#pragma once

class QCoreApplication;

namespace translations {

// Loads Qt's own Brazilian Portuguese texts (standard buttons, file and print
// dialogs) whatever the desktop language: every text of ours is Portuguese, and
// a dialog in another language beside them would confuse. Call it once the
// application object exists. Returns false, leaving Qt's English texts, when
// Qt's translations are not installed (Debian package qt6-translations-l10n).
bool installQtPortuguese(QCoreApplication &app);

} // namespace translations
