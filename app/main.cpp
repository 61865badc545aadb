#include "app/main_form.h"
#include "app/program_setup.h"
#include "resources/program_info.h"
#include "widgets/application.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Held while the program runs, so that its installer and uninstaller, which
// look for this name (scripts/windows/installer.nsi), ask for it to be closed
// before replacing its files. Global, because a program installed for all
// users may run in another user's session. Everyone may open it only to wait
// on it, so a second user's program shares it instead of being refused.
void markRunning()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;WD)", SDDL_REVISION_1, &descriptor,
            nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    // Never closed: Windows closes it when the process ends, however it ends.
    CreateMutexExW(&attributes, L"Global\\OrcavixRunning", 0, SYNCHRONIZE);
    LocalFree(descriptor);
}
#endif

constexpr char kHelp[] =
    "Uso: orcavix [opções do Qt] [ARQUIVO.xml]\n"
    "\n"
    "Sistema de Digitação de Propostas: preenche, salva e imprime a proposta de\n"
    "preços de uma licitação a partir do arquivo XML entregue pelo órgão.\n"
    "ARQUIVO.xml, quando dado, é aberto logo no início, como pelo botão \"...\".\n"
    "\n"
    "Opções:\n"
    "  -h, --help      mostra esta ajuda e sai\n"
    "  -v, --version   mostra a versão e sai\n"
    "\n"
    "As opções comuns dos programas Qt também valem, por exemplo -platform offscreen.\n"
    "Mais detalhes: man orcavix\n";

} // namespace

int main(int argc, char *argv[])
{
    if (const auto status = orcavix::answerInfoOption(argc, argv, "orcavix", kHelp))
        return *status;
    OrcavixApplication app(argc, argv);
    const StartRequest request = readCommandLine(QCoreApplication::arguments());
    if (!request.error.isEmpty()) {
        std::fprintf(stderr, "orcavix: %s\nUso: orcavix [opções do Qt] [ARQUIVO.xml]\n",
                     qUtf8Printable(request.error));
        return 2;
    }
#ifdef Q_OS_WIN
    markRunning();
#endif
    setUpProgram(app);
    TMainForm form;
    form.show();
    // Loaded once the window is on screen, so an error box has its window.
    if (!request.proposalFile.isEmpty())
        QMetaObject::invokeMethod(
            &form, [&form, file = request.proposalFile] { form.openProposalFile(file); },
            Qt::QueuedConnection);
    return app.exec();
}
