#pragma once
#include "proposal/base/cp1252.h"

#include <QString>
#include <QStringList>

#include <string>

// The one bridge between the core's stored text (Windows-1252 bytes) and Qt's.
// Every text field the user edits is single-line.
namespace storedtext {

inline QString toQString(const std::string &cp1252)
{
    return QString::fromStdString(orcavix::cp1252ToUtf8(cp1252));
}

// Line breaks and tabs as one space each ("\r\n" is one line break).
QString singleLine(const QString &text);
// The text as a field stores it: composed to its precomposed form (a letter
// and its combining accent pasted from elsewhere become one character),
// single-line, and characters Windows-1252 cannot hold as "?".
std::string fromQString(const QString &text);
// The characters fromQString() stores as "?", each once, in order
// (widgets/unstorable_text.h tells the user of them).
QStringList unstorable(const QString &text);

} // namespace storedtext
