#include "app/program_setup.h"

#include "app/translations.h"
#include "resources/program_info.h"
#include "resources/version.h"
#include "widgets/desktop_locale.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>

void setUpProgram(QApplication &app)
{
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
