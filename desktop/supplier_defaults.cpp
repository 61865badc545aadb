#include "desktop/supplier_defaults.h"

#include "desktop/program_files.h"
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

#include <map>

namespace {

const QString Section = QStringLiteral("Fornecedor");
const std::string Named = "os dados do fornecedor guardados";

bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A value as an INI file of QSettings writes it (so that files written by
// earlier versions read back, and this file stays readable to such tools):
// quoted when it holds ";", "," or "=" or starts or ends with a space,
// control characters, quotes and backslashes escaped, a leading "@" doubled.
QByteArray escaped(const QString &text)
{
    const QString value = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    QByteArray out;
    bool quote = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    bool hexPending = false; // a hex escape goes on through the next hex digit
    for (const char32_t c : value.toUcs4()) {
        if (c == ';' || c == ',' || c == '=')
            quote = true;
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
                out += QString::fromUcs4(&c, 1).toUtf8();
            }
        }
    }
    return quote ? '"' + out + '"' : out;
}

// The value of a line written as escaped() writes it, or by hand: spaces
// around it dropped unless quoted; escapes as QSettings reads them.
QString unescaped(const QString &text)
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
        if (!quoted && c.isSpace()) {
            pendingSpaces += c;
            continue;
        }
        out += pendingSpaces;
        pendingSpaces.clear();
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
            i = end - 1;
        } else {
            out += e;
        }
    }
    // "@" starts a type's name there; a text's own "@" is doubled.
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

// The file's text: UTF-16 by its byte order mark (Notepad's "Unicode"), else
// UTF-8 (its mark left out), else Windows-1252, which an editor on Windows
// writes and which never forms valid UTF-8 with its accented letters.
QString decoded(const QByteArray &bytes)
{
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8)
        return QStringDecoder(*marked)(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromStdString(
        orcavix::cp1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

} // namespace

QString supplierDefaultsPath()
{
    // Beside the grid layouts (programfiles::Places::userConfigDir).
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("orcavix/fornecedor.ini"));
}

void saveSupplierDefaults(const orcavix::SupplierProfile &profile, const QString &path)
{
    QByteArray out = '[' + Section.toUtf8() + "]\n";
    for (const auto &[field, value] : profile)
        out += QByteArray::fromStdString(field) + '=' +
               escaped(QString::fromStdString(orcavix::cp1252ToUtf8(value))) + '\n';
    // A CPF or CNPJ, an address and phone numbers: the user's alone.
    programfiles::writeOwnFile(path, out, Named, orcavix::OutputAccess::OwnerOnly);
}

std::optional<orcavix::SupplierProfile> loadSupplierDefaults(const QString &path)
{
    const std::optional<QByteArray> bytes = programfiles::readOwnFile(path, Named);
    if (!bytes)
        return std::nullopt;
    std::map<QString, QString> values;
    bool inSection = false;
    for (QString line : decoded(*bytes).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2).trimmed() == Section;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0)
            values.try_emplace(line.left(eq).trimmed(), unescaped(line.mid(eq + 1)));
    }
    orcavix::SupplierProfile profile;
    for (const char *field : orcavix::SupplierWindowFields) {
        const auto it = values.find(QString::fromLatin1(field));
        if (it != values.end())
            profile.emplace_back(field, orcavix::utf8ToCp1252(it->second.toStdString()));
    }
    if (orcavix::isBlank(profile))
        return std::nullopt;
    return profile;
}
