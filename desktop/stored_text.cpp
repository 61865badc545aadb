/*
 * Turns text edited in Qt into the Windows-1252 bytes the core stores. prepared() first composes
 * the text to NFC and then flattens it to one line. fromQString() encodes that result, and
 * unstorable() runs the same preparation so it flags exactly what fromQString() loses.
 */
#include "desktop/stored_text.h"

namespace storedtext {

namespace {

bool isLineBreakOrTab(char16_t c)
{
    // Besides the ASCII breaks, this covers NEL (0x85) and the Unicode line and paragraph
    // separators.
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// The text as a field holds it, before the code page.
QString prepared(const QString &text)
{
    return singleLine(text.normalized(QString::NormalizationForm_C));
}

} // namespace

QString singleLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The "\n" of a "\r\n" makes its space.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        out += isLineBreakOrTab(text[i].unicode()) ? QChar(u' ') : text[i];
    }
    return out;
}

std::string fromQString(const QString &text)
{
    return orcavix::utf8ToCp1252(prepared(text).toStdString());
}

QStringList unstorable(const QString &text)
{
    QStringList found;
    for (const char32_t c : prepared(text).toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // A literal "?" is skipped because it encodes as itself; any other character whose
        // encoding is "?" is lost, and contains() keeps only its first occurrence.
        if (c != U'?' && orcavix::utf8ToCp1252(one.toStdString()) == "?" && !found.contains(one))
            found << one;
    }
    return found;
}

} // namespace storedtext
