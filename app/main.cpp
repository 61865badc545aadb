#include "app/main_form.h"
#include "app/translations.h"
#include "resources/program_info.h"
#include "resources/version.h"
#include "widgets/application.h"
#include "widgets/dialogs.h"
#include "widgets/fonts.h"

namespace {

constexpr char kHelp[] =
    "Uso: orcavix [opções do Qt]\n"
    "\n"
    "Sistema de Digitação de Propostas: preenche, salva e imprime a proposta de\n"
    "preços de uma licitação a partir do arquivo XML entregue pelo órgão.\n"
    "\n"
    "Opções:\n"
    "  -h, --help      mostra esta ajuda e sai\n"
    "  -v, --version   mostra a versão e sai\n"
    "\n"
    "As opções comuns dos programas Qt também valem, por exemplo -platform offscreen.\n";

} // namespace

int main(int argc, char *argv[])
{
    if (const auto status = orcavix::answerInfoOption(argc, argv, "orcavix", kHelp))
        return *status;
    OrcavixApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromUtf8(orcavix::kVersion));
    QApplication::setApplicationDisplayName(dialogs::applicationTitle());
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(orcavix::kApplicationId));
    if (!translations::installQtPortuguese(app))
        qWarning("Faltam as traduções do Qt para o português (pacote "
                 "qt6-translations-l10n): as caixas de diálogo padrão ficam em inglês.");
    fonts::installSubstitutions();
    TMainForm form;
    form.show();
    return app.exec();
}
