/*
 * Keeps the supplier profile in an INI file through QSettings. Saving clears the file, writes each
 * field in the "Fornecedor" group with its Windows-1252 value converted to UTF-8, and syncs.
 * Loading reads back only the known supplier window fields, in their order, and converts the
 * values back to Windows-1252.
 */
#include "widgets/supplier_defaults.h"

#include "proposal/cp1252.h"
#include "proposal/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString Section = QStringLiteral("Fornecedor");
} // namespace

QString supplierDefaultsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
        .filePath(QStringLiteral("orcavix/fornecedor.ini"));
}

void saveSupplierDefaults(const orcavix::SupplierProfile &profile, const QString &path)
{
    // Both failure points throw this same error, naming the file with native separators.
    const auto failed = [&] {
        return orcavix::Error("Não foi possível guardar os dados do fornecedor em " +
                              QDir::toNativeSeparators(path).toStdString());
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw failed();
    QSettings settings(path, QSettings::IniFormat);
    // clear() drops every key, so fields absent from this profile do not survive from an earlier
    // save.
    settings.clear();
    settings.beginGroup(Section);
    for (const auto &[field, value] : profile)
        settings.setValue(QString::fromStdString(field),
                          QString::fromStdString(orcavix::cp1252ToUtf8(value)));
    settings.endGroup();
    settings.sync();
    // status() is checked after sync(), once the write has actually been attempted.
    if (settings.status() != QSettings::NoError)
        throw failed();
}

std::optional<orcavix::SupplierProfile> loadSupplierDefaults(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(Section);
    orcavix::SupplierProfile profile;
    for (const char *field : orcavix::SupplierWindowFields) {
        const QVariant v = settings.value(QString::fromLatin1(field));
        // Keys missing from the file are skipped, so the profile may hold fewer fields than the
        // window. Keys outside SupplierWindowFields are never read.
        if (v.isValid())
            profile.emplace_back(field, orcavix::utf8ToCp1252(v.toString().toStdString()));
    }
    if (settings.status() != QSettings::NoError || orcavix::isBlank(profile))
        return std::nullopt;
    return profile;
}
