#pragma once
#include <QString>

class QWidget;

namespace storedtext {

// When storedtext::fromQString() stores some characters of the text as "?",
// tells the user which, in one message. Call it once the text is stored.
void tellUnstorable(QWidget *parent, const QString &text);

} // namespace storedtext
