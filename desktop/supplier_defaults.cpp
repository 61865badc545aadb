#include "desktop/supplier_defaults.h"

#include "desktop/ini_file.h"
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
               ini::settingsText(QString::fromStdString(orcavix::cp1252ToUtf8(value))) + '\n';
    // A CPF or CNPJ, an address and phone numbers: the user's alone.
    programfiles::writeOwnFile(path, out, Named, orcavix::OutputAccess::OwnerOnly);
}

std::optional<orcavix::SupplierProfile> loadSupplierDefaults(const QString &path)
{
    const std::optional<QByteArray> bytes = programfiles::readOwnFile(path, Named);
    if (!bytes)
        return std::nullopt;
    // As QSettings reads it: names compared as written (case counts), every
    // section of that name, the first line of a key given twice.
    std::map<QString, QString> values;
    for (const ini::Section &section : ini::sections(decoded(*bytes).split(QLatin1Char('\n'))))
        if (section.name == Section)
            for (const ini::Key &key : section.keys)
                values.try_emplace(key.name, ini::settingsValue(key.value));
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
