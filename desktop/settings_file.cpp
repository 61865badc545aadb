/*
 * Reads and writes the settings INI file through ini::read and ini::write. The only state is the
 * path, so each call opens the file anew. Stored numbers are parsed by iniInteger() with a
 * fallback that the caller chooses. windowPlaceStore() wraps a fresh SettingsFile in each Store
 * callback: read errors become "no place", and write errors go to the caller's handler.
 */
#include "desktop/settings_file.h"

#include "desktop/ini_file.h"
#include "proposal/base/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <limits>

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
    // A missing key becomes empty text, which iniInteger rejects, so the setting falls back to 0.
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

namespace {
// The order matches the v[] indices in readPlace and writePlace: x, y, width, height, maximized.
const QString PlaceKeys[] = {QStringLiteral("Esquerda"), QStringLiteral("Topo"),
                             QStringLiteral("Largura"), QStringLiteral("Altura"),
                             QStringLiteral("Maximizada")};
// Stands for a key that is missing or not a whole number.
constexpr int Unreadable = std::numeric_limits<int>::min();
} // namespace

std::optional<windowplace::Place> SettingsFile::readPlace(const QString &window) const
{
    int v[5];
    for (int i = 0; i < 5; ++i) {
        v[i] = iniInteger(ini::read(m_path, window, PlaceKeys[i], Named).value_or(QString()),
                          Unreadable);
        // Reading stops at the first bad key. A stored value of exactly INT_MIN is
        // indistinguishable from the sentinel and is also taken as missing.
        if (v[i] == Unreadable)
            return std::nullopt;
    }
    // Only the size must be positive; the position may be any integer, negative included.
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    // Any non-zero Maximizada counts as maximized, while writePlace stores only 0 or 1.
    return windowplace::Place{QRect(v[0], v[1], v[2], v[3]), v[4] != 0};
}

void SettingsFile::writePlace(const QString &window, const windowplace::Place &place) const
{
    const QRect &r = place.normal;
    const int v[5] = {r.x(), r.y(), r.width(), r.height(), place.maximized ? 1 : 0};
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < 5; ++i)
        values.append({PlaceKeys[i], QString::number(v[i])});
    ini::write(m_path, window, values, Named);
}

windowplace::Store windowPlaceStore(QString settingsPath,
                                    std::function<void(const std::string &)> failed)
{
    windowplace::Store store;
    // The path is captured by value, so the Store stays usable after the caller's string is gone.
    store.read = [settingsPath](const QString &window) -> std::optional<windowplace::Place> {
        try {
            return SettingsFile(settingsPath).readPlace(window);
        } catch (const orcavix::Error &) {
            return std::nullopt;
        }
    };
    store.write = [settingsPath, failed](const QString &window, const windowplace::Place &place) {
        try {
            SettingsFile(settingsPath).writePlace(window, place);
        } catch (const orcavix::Error &e) {
            failed(e.what());
        }
    };
    return store;
}

int iniInteger(const QString &text, int fallback)
{
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    // For example, " 0x1F " trims to "0x1F" and gives 31, "-0x10" gives -16, and "12a" or a number
    // beyond int's range fails and gives the fallback.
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
    // With count 3, index 5 becomes 2 and -4 becomes -1. With count 0, every index becomes -1.
    if (index < -1)
        return -1;
    if (index > count - 1)
        return count - 1;
    return index;
}
