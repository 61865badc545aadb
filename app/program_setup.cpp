#include "app/program_setup.h"

#include "app/translations.h"
#include "resources/program_info.h"
#include "resources/version.h"
#include "widgets/fonts.h"

#include <QApplication>

void setUpProgram(QApplication &app)
{
    QApplication::setApplicationVersion(QString::fromUtf8(orcavix::kVersion));
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(orcavix::kApplicationId));
    if (!translations::installQtPortuguese(app))
        qWarning("Faltam as traduções do Qt para o português (pacote "
                 "qt6-translations-l10n): as caixas de diálogo padrão ficam em inglês.");
    fonts::installSubstitutions();
}
