// orcavix-tool: the proposal core without windows, for integrators, batch
// work and end-to-end tests.
#include "desktop/desktop_locale.h"
#include "desktop/program_files.h"
#include "resources/program_info.h"
#include "tools/tool_commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The console shows what the tool writes as UTF-8 ("Lê", not "LÃª"), and
// gets back its own code page when the tool ends, for the commands after it.
class Utf8Console
{
public:
    Utf8Console() : m_previous(GetConsoleOutputCP())
    {
        if (m_previous != 0)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console()
    {
        if (m_previous != 0)
            SetConsoleOutputCP(m_previous);
    }
    Utf8Console(const Utf8Console &) = delete;
    Utf8Console &operator=(const Utf8Console &) = delete;

private:
    UINT m_previous;
};
#endif

constexpr char kHelp[] =
    "Uso: orcavix-tool dump ARQUIVO\n"
    "     orcavix-tool apply ARQUIVO EDIÇÕES.json\n"
    "     orcavix-tool pdf ARQUIVO SAÍDA.pdf [--brand on|off|auto]\n"
    "     orcavix-tool export ARQUIVO SAÍDA.csv|.xlsx [--mode unit|total] [--proposal N]\n"
    "     orcavix-tool import ARQUIVO PLANILHA [--sheet NOME] [--mode unit|total] [--proposal N]\n"
    "     orcavix-tool check ARQUIVO\n"
    "\n"
    "Lê, altera e imprime em PDF arquivos de proposta com o mesmo núcleo do\n"
    "programa orcavix, sem janelas.\n"
    "\n"
    "Comandos:\n"
    "  dump    carrega o arquivo como o programa e o escreve em JSON\n"
    "  apply   faz as edições pedidas em EDIÇÕES.json e salva o arquivo\n"
    "  pdf     grava o formulário A4 da proposta em PDF; --brand diz se sai a\n"
    "          coluna de marca (auto: quando algum item pede marca)\n"
    "  export  grava os itens numa planilha CSV (\";\", vírgula decimal, UTF-8)\n"
    "          ou, se SAÍDA termina em .xlsx, numa pasta de trabalho para\n"
    "          preencher, com só o preço do modo (--mode) e a marca liberados\n"
    "  import  lê preços e marcas de uma planilha (CSV, xlsx ou ods) pelo número\n"
    "          do item e salva; --mode diz se a planilha traz o valor unitário\n"
    "          (unit, o padrão) ou o valor total (total) de cada item; numa pasta\n"
    "          de trabalho, --sheet diz qual planilha ler (sem ela, a primeira\n"
    "          com a coluna Item)\n"
    "  check   confere a proposta antes do envio e lista o que falta ou parece\n"
    "          errado; cada linha começa com \"Erro:\" (o órgão pode recusar) ou\n"
    "          \"Aviso:\" (confira se está certo)\n"
    "\n"
    "Opções:\n"
    "  -h, --help      mostra esta ajuda e sai\n"
    "  -v, --version   mostra a versão e sai\n"
    "\n"
    "Status de saída: 0 deu certo; 1 erro de arquivo ou de mapeamento (arquivo\n"
    "intacto); 2 linha de comando errada ou edição recusada (nada gravado);\n"
    "3 check listou algum erro; 4 check listou só avisos.\n"
    "Mais detalhes: man orcavix-tool\n";

// Qt's own messages (a missing runtime folder, a font it looked for) are in
// English and meant for developers; the tool says in Portuguese what went
// wrong.
void quietQtMessage(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtFatalMsg)
        std::fputs("erro inesperado no programa\n", stderr);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    const Utf8Console console;
    // The output is UTF-8 bytes, the same as elsewhere: no "\n" becomes "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (const auto status = orcavix::answerInfoOption(argc, argv, "orcavix-tool", kHelp))
        return *status;
    qInstallMessageHandler(quietQtMessage);
    // Only the PDF command draws text; it runs without a display too.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "pdf") == 0) {
        // Windows always has its own platform; elsewhere without a display
        // the offscreen one draws.
#ifndef Q_OS_WIN
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Numbers and dates of the PDF as the program prints them.
    desktoplocale::settle();
    // The mapping documents are found as the program finds them.
    return orcavix::tool::run(QCoreApplication::arguments(),
                              programfiles::standardMappingDirectory());
}
