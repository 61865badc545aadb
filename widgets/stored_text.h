#pragma once
#include "proposal/cp1252.h"

#include <QString>

#include <string>

// The one bridge between the core's stored text (Windows-1252 bytes) and Qt's.
namespace storedtext {

inline QString toQString(const std::string &cp1252)
{
    return QString::fromStdString(orcavix::cp1252ToUtf8(cp1252));
}

// Characters Windows-1252 cannot hold become "?".
inline std::string fromQString(const QString &text)
{
    return orcavix::utf8ToCp1252(text.toStdString());
}

} // namespace storedtext
