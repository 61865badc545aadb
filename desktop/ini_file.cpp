/*
 * Reads and rewrites INI files line by line. sections() turns lines into sections with the line
 * index of each key. findKey picks the first section of a name and its key, read returns that
 * key's text, and write edits, inserts or appends lines, then writes the whole file back.
 * settingsText and settingsValue encode and decode values in QSettings' escaped form.
 */
#include "desktop/ini_file.h"

#include "desktop/program_files.h"

#include <QStringList>

#include <map>

namespace ini {

namespace {

QStringList readLines(const QString &path, const std::string &what)
{
    // A file that readOwnFile returns nothing for yields no lines, so read finds no key and write
    // starts from an empty file.
    const std::optional<QByteArray> bytes = programfiles::readOwnFile(path, what);
    if (!bytes)
        return {};
    // Carriage returns are dropped so CRLF and LF files split alike. A final newline leaves one
    // empty last line.
    return QString::fromUtf8(*bytes).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

// Index of the key's line inside the first section of that name, or -1;
// `sectionEnd` gets the line after the section's last line (or -1 when the
// section is missing).
int findKey(const QStringList &lines, const QString &section, const QString &key, int *sectionEnd)
{
    *sectionEnd = -1;
    // Returns at the first section of that name even when the key is absent there, so a later
    // section with the same name is never searched.
    for (const Section &s : sections(lines)) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        *sectionEnd = int(s.end);
        for (const Key &k : s.keys)
            if (k.name.compare(key, Qt::CaseInsensitive) == 0)
                return int(k.line);
        return -1;
    }
    return -1;
}

bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QList<Section> sections(const QStringList &lines)
{
    QList<Section> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            out.append({t.mid(1, t.size() - 2).trimmed(), i + 1, {}});
            continue;
        }
        // Blank lines never move end, so keys inserted later land before the blank lines that
        // follow a section.
        if (out.isEmpty() || t.isEmpty())
            continue;
        out.last().end = i + 1;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that start with "=". The value keeps the text after "=" untrimmed.
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#')))
            out.last().keys.append({i, t.left(eq).trimmed(), t.mid(eq + 1)});
    }
    return out;
}

QByteArray settingsText(const QString &text)
{
    // A leading "@" is doubled, and settingsValue removes the extra one.
    const QString value = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    QByteArray out;
    bool quote = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    bool hexPending = false; // a hex escape goes on through the next hex digit
    for (const char32_t c : value.toUcs4()) {
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        // A hex digit right after a \x escape would be read as part of that escape, so it is
        // escaped too. For example, U+0001 then "A" gives \x1\x41, and the run goes on while hex
        // digits follow.
        if (hexPending && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        hexPending = false;
        switch (c) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                hexPending = true;
            } else {
                // Other characters, non-ASCII included, are written as UTF-8.
                out += QString::fromUcs4(&c, 1).toUtf8();
            }
        }
    }
    return quote ? '"' + out + '"' : out;
}

QString settingsValue(const QString &text)
{
    const QString raw = text.trimmed();
    QString out;
    QString pendingSpaces; // spaces outside quotes count only between words
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        // Spaces outside quotes are held back and written only before the next other character.
        // Trailing ones are dropped, so a "b" reads as "a b".
        if (!quoted && c.isSpace()) {
            pendingSpaces += c;
            continue;
        }
        out += pendingSpaces;
        pendingSpaces.clear();
        // A backslash at the very end is kept as a plain character.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        static const std::map<char16_t, char16_t> simple = {
            {u'a', u'\a'}, {u'b', u'\b'},  {u'f', u'\f'}, {u'n', u'\n'},
            {u'r', u'\r'}, {u't', u'\t'},  {u'v', u'\v'}, {u'"', u'"'},
            {u'?', u'?'},  {u'\'', u'\''}, {u'\\', u'\\'}};
        if (const auto it = simple.find(e.unicode()); it != simple.end()) {
            out += QChar(it->second);
        } else if (e == QLatin1Char('x') || (e >= QLatin1Char('0') && e <= QLatin1Char('7'))) {
            const int base = e == QLatin1Char('x') ? 16 : 8;
            qsizetype end = e == QLatin1Char('x') ? i + 1 : i;
            while (end < raw.size() && raw[end].unicode() < 0x80 &&
                   (base == 16 ? isHexDigit(raw[end].unicode())
                               : raw[end] >= QLatin1Char('0') && raw[end] <= QLatin1Char('7')))
                ++end;
            const qsizetype from = e == QLatin1Char('x') ? i + 1 : i;
            bool ok = false;
            const uint code = raw.mid(from, end - from).toUInt(&ok, base);
            if (ok && code <= 0x10FFFF) {
                const char32_t c32 = code;
                out += QString::fromUcs4(&c32, 1);
            }
            // Points i at the last digit read, so the loop's ++i moves past the escape.
            i = end - 1;
        } else {
            // Any other escaped character is kept without its backslash.
            out += e;
        }
    }
    // "@" starts a type's name there; a text's own "@" is doubled.
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

std::optional<QString> read(const QString &path, const QString &section, const QString &key,
                            const std::string &what)
{
    const QStringList lines = readLines(path, what);
    int end = -1;
    const int at = findKey(lines, section, key, &end);
    if (at < 0)
        return std::nullopt;
    // Takes the text after the first "=", so a value may contain "=" itself.
    return lines[at].mid(lines[at].indexOf(QLatin1Char('=')) + 1).trimmed();
}

void write(const QString &path, const QString &section,
           const QList<QPair<QString, QString>> &values, const std::string &what)
{
    // A pipe in its place would block the reading of the keys kept.
    programfiles::refuseToReplaceOddFile(path, what);
    QStringList lines = readLines(path, what);
    // Drops trailing blank lines so the file ends with a single newline and a new section follows
    // exactly one blank line.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (const auto &[key, value] : values) {
        int end = -1;
        // Each key is looked up again in the edited lines, since an earlier insertion shifts the
        // line indexes.
        const int at = findKey(lines, section, key, &end);
        const QString line = key + QLatin1Char('=') + value;
        if (at >= 0) {
            lines[at] = line;
        } else if (end >= 0) {
            lines.insert(end, line);
        } else {
            // A new section goes at the end after one blank line, and the next keys of the same
            // call then find it.
            if (!lines.isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
        }
    }
    programfiles::writeOwnFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                               what);
}

} // namespace ini
