#include "app/main_form.h"
#include "app/program_setup.h"
#include "resources/program_info.h"
#include "widgets/application.h"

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
    setUpProgram(app);
    TMainForm form;
    form.show();
    return app.exec();
}
