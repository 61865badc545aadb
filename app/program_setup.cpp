#include "app/program_setup.h"

#include "app/translations.h"
#include "desktop/desktop_locale.h"
#include "desktop/fonts.h"
#include "resources/program_info.h"
#include "resources/version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>

#ifdef Q_OS_WIN
namespace {

// Started from its shortcut or from the installer's last page, the program
// works in its own folder, where the first "..." would open; the user's
// proposals are in Documents, whoever the user is.
void startInDocuments()
{
    if (QDir::cleanPath(QDir::currentPath())
            .compare(QDir::cleanPath(QCoreApplication::applicationDirPath()),
                     Qt::CaseInsensitive) != 0)
        return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        QDir::setCurrent(documents);
}

// Earlier versions kept the grid layouts and the supplier's data one folder
// deeper (%LOCALAPPDATA%\orcavix\orcavix); they move up to where they are
// looked for now, unless a newer copy is there already.
void moveEarlierUserFiles()
{
    const QDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                          .filePath(QStringLiteral("orcavix")));
    QDir earlier(folder.filePath(QStringLiteral("orcavix")));
    if (!earlier.exists())
        return;
    for (const QString &name : earlier.entryList(QDir::Files | QDir::Hidden)) {
        if (!folder.exists(name))
            QFile::rename(earlier.filePath(name), folder.filePath(name));
    }
    folder.rmdir(QStringLiteral("orcavix")); // only when emptied
}

} // namespace
#endif

void setUpProgram(QApplication &app)
{
#ifdef Q_OS_WIN
    startInDocuments();
    moveEarlierUserFiles();
#endif
    QApplication::setApplicationVersion(QString::fromUtf8(orcavix::kVersion));
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(orcavix::kApplicationId));
    if (!translations::installQtPortuguese(app))
        qWarning("Faltam as traduções do Qt para o português (pacote "
                 "qt6-translations-l10n): as caixas de diálogo padrão ficam em inglês.");
    fonts::installSubstitutions();
    desktoplocale::settle();
#ifdef SIGPIPE
    // An export into a pipe whose reader went away fails with a message
    // instead of ending the program with the supplier's unsaved work.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

StartRequest readCommandLine(const QStringList &arguments)
{
    StartRequest request;
    bool options = true;
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            request.error = QStringLiteral("opção desconhecida: %1").arg(argument);
            return request;
        } else {
            files << argument;
        }
    }
    if (files.size() > 1) {
        request.error = QStringLiteral("abre-se um arquivo de proposta por vez");
        return request;
    }
    // The full path, as the file dialog would put it into the path box.
    if (!files.isEmpty() && !files.front().isEmpty())
        request.proposalFile =
            QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
    return request;
}
