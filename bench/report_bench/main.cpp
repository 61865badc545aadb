// orcavix-report-bench: lays out fully priced proposals to PDF and as a
// preview run; prints pages per second, time to the first preview page and
// peak memory. Usage: orcavix-report-bench [ITEMS...] (default 1 1000 10000 100000).
#include "bench/proposal_markup.h"
#include "proposal/exchange/proposal_exchange.h"
#include "report/proposta_report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Peak resident memory of the process so far, in MiB.
double peakMiB()
{
    // Reads the VmHWM line of /proc/self/status, the peak resident size in kB. substr(6) drops
    // "VmHWM:", and stod skips the spaces and stops before " kB". Dividing by 1024 gives MiB, and
    // 0 comes back when the line is not found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void writeProposal(const QString &path, int items)
{
    std::string x;
    proposalmarkup::openFile(x);
    proposalmarkup::openProposta(x, {.entidade = "P",
                                     .id = "1",
                                     .numeroEdital = "1/2026",
                                     .modalidade = "",
                                     .validadeProposta = "",
                                     .prazoProposta = "",
                                     .prazoEntrega = ""});
    // Only Nome gets a value, and the other supplier elements are written empty.
    proposalmarkup::appendSupplier(x, {{"Nome", "Fornecedor"}});
    proposalmarkup::ItemSpec item;
    item.qtde = "3";
    item.valor = "1.5";
    item.valorTotal = "4.5";
    item.informarMarca = "V";
    item.marca = "Marca";
    // The description goes in Base64, as DescProd holds it, and every item repeats the same text.
    item.descBase64 =
        QByteArray("Caneta esferografica azul, corpo sextavado transparente, ponta media de "
                   "1,0 mm, caixa com 50 unidades.")
            .toBase64()
            .toStdString();
    // Item, IdItem and IdProd all become 1..items. Every item keeps quantity 3 at 1.5, so its
    // total is 4.5.
    for (int i = 1; i <= items; ++i) {
        item.idItem = item.item = item.idProd = std::to_string(i);
        proposalmarkup::appendItem(x, item);
    }
    proposalmarkup::closeProposta(x);
    proposalmarkup::closeFile(x);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(x.data(), static_cast<qint64>(x.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless one is already chosen, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<int> sizes;
    // An argument that is not a number becomes 0, which gives a proposal with no items.
    for (const QString &a : app.arguments().mid(1))
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {1, 1000, 10000, 100000};
    QTemporaryDir dir;
    // Writes the mapping documents into the temporary directory that each report is then pointed
    // at.
    orcavix::XMLTransformProvider::ensureMappingDocuments(dir.path().toStdString());
    std::printf("%8s %7s %10s %10s %12s %12s %10s\n", "items", "pages", "pdf ms", "pdf pg/s",
                "preview ms", "first pg ms", "peak MiB");
    for (int items : sizes) {
        const QString file = dir.filePath(QString("p%1.xml").arg(items));
        writeProposal(file, items);
        TPropostaReport report;
        report.setMappingDirectory(dir.path());
        report.ProposalFile = file;
        report.OpenProposal();
        report.setBrandColumn(true);

        QElapsedTimer t;
        t.start();
        // Pages per second below come from this time alone. For example, 50 pages in 250 ms gives
        // 50 / 0.25 = 200 pg/s.
        const int pages = report.writePdf(dir.filePath("out.pdf"));
        const double pdfMs = t.nsecsElapsed() / 1e6;

        t.restart();
        auto run = report.startPreview();
        double firstMs = -1;
        // Polls every 50 µs, and the first page time is the first poll that sees a page. If the
        // run completes before any poll sees one, the first page time is taken as the whole
        // preview time.
        while (!run->isComplete()) {
            if (firstMs < 0 && run->pageCount() > 0)
                firstMs = t.nsecsElapsed() / 1e6;
            QThread::usleep(50);
        }
        const double previewMs = t.nsecsElapsed() / 1e6;
        if (firstMs < 0)
            firstMs = previewMs;
        std::printf("%8d %7d %10.1f %10.0f %12.1f %12.2f %10.1f\n", items, pages, pdfMs,
                    pages / (pdfMs / 1000.0), previewMs, firstMs, peakMiB());
        // Flushes each row so it shows as soon as its size is done.
        std::fflush(stdout);
    }
    return 0;
}
