/*
 * Reads and writes two whole-number proposal settings in one section of an INI file through the
 * ini helpers. Each stored text is parsed leniently by iniInteger. clampChoice bounds a choice
 * index to a list's size.
 */
#include "app/settings_file.h"

#include "app/ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString Section = QStringLiteral("Proposta");
const QString DecimaisKey = QStringLiteral("Decimais");
const QString TipoValorKey = QStringLiteral("TipoValor");
const std::string Named = "o arquivo de configurações";
} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

QString SettingsFile::defaultPath()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
        .filePath(name + QStringLiteral(".ini"));
}

ProposalSettings SettingsFile::read() const
{
    ProposalSettings s;
    // A missing key or unparsable text becomes 0.
    s.decimais = iniInteger(ini::read(m_path, Section, DecimaisKey, Named).value_or(QString()), 0);
    s.tipoValor =
        iniInteger(ini::read(m_path, Section, TipoValorKey, Named).value_or(QString()), 0);
    return s;
}

void SettingsFile::write(const ProposalSettings &settings) const
{
    ini::write(m_path, Section,
               {{DecimaisKey, QString::number(settings.decimais)},
                {TipoValorKey, QString::number(settings.tipoValor)}},
               Named);
}

int iniInteger(const QString &text, int fallback)
{
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    // Accepts decimal, or hexadecimal with a "0x" or "-0x" prefix in any case, after trimming. For
    // example, "0x1F" gives 31 and " -0x10 " gives -16, while "12a" gives the fallback.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive))
        value = -t.mid(3).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    return ok ? value : fallback;
}

int clampChoice(int index, int count)
{
    // Keeps the index within -1 (no choice) to count - 1. Index 7 with count 5 gives 4; with count
    // 0, any index gives -1.
    if (index < -1)
        return -1;
    if (index > count - 1)
        return count - 1;
    return index;
}
