/*
 * Lists, in one warning box sent through the dialogs provider, the characters unstorable() reports
 * for the text. Nothing is shown when it reports none.
 */
#include "widgets/unstorable_text.h"

#include "desktop/stored_text.h"
#include "widgets/dialogs.h"

#include <QStringList>

namespace storedtext {

void tellUnstorable(QWidget *parent, const QString &text)
{
    const QStringList characters = unstorable(text);
    if (characters.isEmpty())
        return;
    QStringList shown;
    // A combining mark alone is shown on a dotted circle.
    for (const QString &c : characters)
        shown << (QChar::isMark(c.toUcs4().value(0)) ? QStringLiteral("\u25cc") + c : c);
    dialogs::Message m;
    m.caption = dialogs::applicationTitle();
    m.icon = dialogs::Icon::Warning;
    m.text = QStringLiteral("Caracteres substituídos por \"?\", pois não podem ser gravados no "
                            "arquivo da proposta: ") +
             shown.join(u' ');
    dialogs::provider().message(parent, m);
}

} // namespace storedtext
