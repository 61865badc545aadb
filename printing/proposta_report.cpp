/*
 * Builds a report template for a supplier's price proposal from a pair of tables read from the
 * proposal file, and runs it to a preview, a page list, a PDF or the printer. The template has a
 * page header with the notice number and supplier data, a row of column headings, a detail band
 * per priced item row, a summary with the total and the supplier's name, and a footer with the
 * page number. Header values are read once when the template is built; item rows are read at
 * layout time through a shared PropostaData that keeps the tables alive. OpenProposal replaces the
 * pair with one read from the file.
 */
#include "printing/proposta_report.h"

#include "proposal/display_format.h"
#include "proposal/display_formats.h"
#include "proposal/error.h"
#include "proposal/field_masks.h"
#include "proposal/field_names.h"
#include "widgets/desktop_locale.h"
#include "widgets/dialogs.h"
#include "widgets/fonts.h"
#include "widgets/stored_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

using namespace report;
namespace fields = orcavix::fields;

const QString TPropostaReport::ReportTitle =
    QStringLiteral("Proposta de Fornecimento de Produtos / Serviços");
const QString TPropostaReport::EppStatement = QStringLiteral(
    "Fornecedor enquadrado como microempresa ou empresa de pequeno porte (para obter "
    "benefícios da lei complementar n° 123/2006)");

namespace {

// The display text of a field of the current record; empty when it cannot be read.
QString headerText(const orcavix::Table &table, const char *field)
{
    // A missing field or a table with no current record gives empty text, as does a formatter that
    // throws, so one bad field blanks only its own text.
    const int index = table.fieldIndex(field);
    if (index < 0 || table.recNo() < 0)
        return {};
    // An empty value prints nothing, not its mask's literals.
    const orcavix::Value &v = table.value(index);
    if (v.isNull() || (v.kind() == orcavix::Value::Kind::Bytes && v.asBytes().empty()))
        return {};
    try {
        return storedtext::toQString(table.displayText(index));
    } catch (const std::exception &) {
        return {};
    }
}

// A column missing from the table arrives as a negative index and prints nothing; formatting
// errors also give empty text.
QString rowText(const orcavix::Table &table, int row, int field)
{
    if (field < 0)
        return {};
    try {
        return storedtext::toQString(table.displayTextAt(row, field));
    } catch (const std::exception &) {
        return {};
    }
}

// Zero for a missing column, a row shorter than the field index or a value with no numeric
// reading, which QRBand3BeforePrint treats as unpriced.
double rowNumber(const orcavix::Table &table, int row, int field)
{
    if (field < 0)
        return 0;
    const std::vector<orcavix::Value> &values = table.rowValues(row);
    if (static_cast<size_t>(field) >= values.size())
        return 0;
    return values[field].asNumber().value_or(0);
}

// The desktop's long time format without a time zone: a printed form
// shows the hour as the supplier's clock reads it.
QString longTimeFormat(const QLocale &locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone part: "HH:mm:ss t" becomes "HH:mm:ss " and then "HH:mm:ss"
    // after trimming.
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

// "Data/Hora: ", the short date and the long time; no time at midnight.
QString dateTimeText(const QDateTime &now)
{
    const QLocale locale;
    QString s = QStringLiteral("Data/Hora: ") + locale.toString(now.date(), QLocale::ShortFormat);
    // Only an exact midnight, seconds and milliseconds included, leaves the time out.
    if (now.time() != QTime(0, 0))
        s += u' ' + locale.toString(now.time(), longTimeFormat(locale));
    return s;
}

FontSpec arial(int pt, bool bold = false)
{
    return FontSpec{QStringLiteral("Arial"), pt, bold};
}

FontSpec tahoma8()
{
    return FontSpec{QStringLiteral("Tahoma"), 8, false};
}

// Positions and sizes are given in millimetres and converted with mm(); content is a function
// called at print time with the PrintContext, so a text can depend on the row or page.
TextItem text(const char *name, TextKind kind, double left, double top, double width, double height,
              FontSpec font, Sizing sizing, Align align,
              std::function<QString(const PrintContext &)> content)
{
    TextItem t;
    t.name = name;
    t.kind = kind;
    t.left = mm(left);
    t.top = mm(top);
    t.width = mm(width);
    t.height = mm(height);
    t.font = std::move(font);
    t.sizing = sizing;
    t.align = align;
    t.content = std::move(content);
    return t;
}

TextItem fixedText(const QString &s, const char *name, double left, double top, double width,
                   double height, FontSpec font, Sizing sizing, Align align)
{
    return text(name, TextKind::Label, left, top, width, height, std::move(font), sizing, align,
                [s](const PrintContext &) { return s; });
}

TextItem line(const char *name, double left, double top, double width, double height)
{
    TextItem t = text(name, TextKind::Line, left, top, width, height, FontSpec{}, Sizing::FixedBox,
                      Align::Left, {});
    return t;
}

} // namespace

QString TableCurrentProposal::noticeNumberText() const
{
    return headerText(m_table, fields::NumeroEdital);
}

// The pair exists from construction, so m_tables is never null when buildTemplate reads it.
TPropostaReport::TPropostaReport(QObject *parent)
    : QObject(parent), m_tables(std::make_shared<orcavix::TablePair>())
{
    fonts::installSubstitutions();
}

TPropostaReport::~TPropostaReport()
{
    if (m_previewRun)
        m_previewRun->cancel();
}

void TPropostaReport::OpenProposal()
{
    // The mapping directory defaults to the application's own directory; both paths reach the
    // exchange in the file system's encoding.
    const QString dir =
        m_mappingDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_mappingDir;
    m_exchange.configure(QFile::encodeName(QDir::toNativeSeparators(dir)).toStdString(),
                         QFile::encodeName(ProposalFile).toStdString());
    // A fresh pair: a preview run still reading the old one keeps it.
    m_tables = std::make_shared<orcavix::TablePair>();
    // Locale settings and the report's display formats are set on the new pair before open fills
    // it.
    desktoplocale::applyTo(*m_tables);
    // The report's own formats, whatever the main window shows.
    m_tables->items().props(fields::Qtde).displayFormat = orcavix::formats::Quantity;
    m_tables->items().props(fields::Valor).displayFormat = orcavix::formats::Money;
    m_tables->items().props(fields::ValorTotal).displayFormat = orcavix::formats::Money;
    m_exchange.open(*m_tables);
    orcavix::Table &header = m_tables->header();
    // A file without a Tipo field passes an empty type to cnpjCpfFor; the mask is chosen after
    // open because it depends on the data read.
    const std::string tipo =
        header.fieldIndex(fields::Tipo) >= 0 ? header.asString(fields::Tipo) : std::string();
    header.props(fields::CNPJCPF).editMask = orcavix::masks::cnpjCpfFor(tipo);
    m_tables->items().first();
}

// ---------------------------------------------------------------- print-time rules

void TPropostaReport::QRDBText1Print(QString &text)
{
    // The prefix is added at print time even when the notice number is empty.
    text = QStringLiteral("Edital: ") + text;
}

void TPropostaReport::QRLabel1Print(const PropostaData &d, QString &text)
{
    // Only "J" selects the company label; any other type, empty included, prints the person's.
    text = d.tipo == u"J" ? QStringLiteral("CNPJ:") : QStringLiteral("CPF:");
}

void TPropostaReport::QRLabel4Print(const PropostaData &d, QString &text)
{
    text = d.tipo == u"J" ? QStringLiteral("Inscrição Estadual:") : QStringLiteral("RG:");
}

// Any other value, including the empty text of a missing field, blanks the statement.
void TPropostaReport::EppLabelPrint(const PropostaData &d, QString &text)
{
    // The supplier window stores "V"; files from elsewhere carry "S".
    if (d.microempresa != u"S" && d.microempresa != u"V")
        text.clear();
}

// A detail row prints only when its unit value or its total is above zero; a row with both at 0 or
// unreadable is skipped.
bool TPropostaReport::QRBand3BeforePrint(const PropostaData &d, int row)
{
    const orcavix::Table &items = d.tables->items();
    return rowNumber(items, row, items.fieldIndex(fields::Valor)) > 0 ||
           rowNumber(items, row, items.fieldIndex(fields::ValorTotal)) > 0;
}

// The number uses the Money display format with the pair's separators, both taken when the
// template was built.
void TPropostaReport::TotalLabelPrint(const PropostaData &d, QString &text)
{
    // No priced item: no number to print.
    text = d.total ? QString::fromStdString(
                         orcavix::formatFloat(*d.total, orcavix::formats::Money, d.separators))
                   : QString();
}

void TPropostaReport::QRDBText7Print(const PropostaData &d, QString &text)
{
    text = (d.tipo == u"J" ? QStringLiteral("CNPJ: ") : QStringLiteral("CPF: ")) + text;
}

// ---------------------------------------------------------------- template

std::shared_ptr<const ReportTemplate> TPropostaReport::buildTemplate() const
{
    // The data shared by every print-time rule: header values and the total are fixed now, while
    // the tables pointer lets detail rows be read during layout and keeps this pair alive after
    // OpenProposal replaces m_tables.
    auto data = std::make_shared<PropostaData>();
    data->tables = m_tables;
    const orcavix::Table &header = m_tables->header();
    const orcavix::Table &items = m_tables->items();
    data->tipo = headerText(header, fields::Tipo);
    data->microempresa = headerText(header, fields::Microempresa);
    data->total = m_tables->total();
    data->separators = m_tables->separators;
    // A current-proposal source, when set, supplies the notice number instead of the header table.
    const QString notice =
        m_current ? m_current->noticeNumberText() : headerText(header, fields::NumeroEdital);
    const QString nome = headerText(header, fields::Nome);
    const QString cnpjCpf = headerText(header, fields::CNPJCPF);
    // value turns a string read now into content that prints it unchanged on every page.
    auto value = [](QString s) { return [s](const PrintContext &) { return s; }; };

    auto t = std::make_shared<ReportTemplate>();
    t->title = ReportTitle;
    t->clock = m_clock;
    // A closed pair gives the run no detail rows.
    t->rowCount = m_tables->isOpen() ? items.recordCount() : 0;

    Band &h = t->pageHeader;
    h.name = "QRBand1";
    h.kind = BandKind::PageHeader;
    h.height = mm(33.60);
    h.ruleBottom = true;
    TextItem sys1 = text("QRSysData1", TextKind::SystemText, 85.46, 6.35, 29.90, 6.09,
                         arial(14, true), Sizing::ToText, Align::Center, value(ReportTitle));
    sys1.centreOnBand = true;
    h.texts.push_back(sys1);
    h.texts.push_back(text("sysDataHora", TextKind::SystemText, 164.57, 1.06, 35.45, 4.50,
                           arial(10), Sizing::ToText, Align::Right,
                           [](const PrintContext &c) { return dateTimeText(c.now); }));
    TextItem edital = text("QRDBText1", TextKind::DataText, 83.87, 1.32, 33.34, 6.09,
                           arial(14, true), Sizing::ToText, Align::Center, value(notice));
    edital.centreOnBand = true;
    edital.onPrint = QRDBText1Print;
    h.texts.push_back(edital);
    TextItem label1 = fixedText(QStringLiteral("CNPJ:"), "QRLabel1", 1.32, 15.08, 9.26, 4.50,
                                arial(9, true), Sizing::ToText, Align::Right);
    // The label's fixed text is only a default: onPrint replaces it from the stored type each time
    // it prints.
    label1.onPrint = [data](QString &s) { QRLabel1Print(*data, s); };
    h.texts.push_back(label1);
    h.texts.push_back(text("QRDBText2", TextKind::DataText, 11.91, 15.08, 30.43, 4.50, arial(9),
                           Sizing::FixedBox, Align::Left, value(cnpjCpf)));
    h.texts.push_back(fixedText(QStringLiteral("Fornecedor:"), "QRLabel2", 44.19, 15.08, 18.26,
                                4.50, arial(9, true), Sizing::ToText, Align::Left));
    h.texts.push_back(text("QRDBText6", TextKind::DataText, 62.97, 15.08, 67.47, 4.50, arial(9),
                           Sizing::FixedBox, Align::Left, value(nome)));
    h.texts.push_back(fixedText(QStringLiteral("Email:"), "QRLabel3", 131.23, 15.08, 9.26, 4.50,
                                arial(9, true), Sizing::ToText, Align::Left));
    h.texts.push_back(text("QRDBText10", TextKind::DataText, 141.02, 15.08, 58.47, 4.50, arial(9),
                           Sizing::FixedBox, Align::Left,
                           value(headerText(header, fields::Email))));
    TextItem label4 = fixedText(QStringLiteral("Inscrição Estadual:"), "QRLabel4", 1.32, 21.17,
                                28.84, 4.50, arial(9, true), Sizing::ToText, Align::Right);
    label4.onPrint = [data](QString &s) { QRLabel4Print(*data, s); };
    h.texts.push_back(label4);
    h.texts.push_back(text("QRDBText11", TextKind::DataText, 31.49, 21.17, 31.49, 4.50, arial(9),
                           Sizing::FixedBox, Align::Left, value(headerText(header, fields::IERG))));
    h.texts.push_back(fixedText(QStringLiteral("Fax:"), "QRLabel5", 65.09, 21.17, 6.35, 4.50,
                                arial(9, true), Sizing::ToText, Align::Left));
    h.texts.push_back(text("QRDBText12", TextKind::DataText, 71.97, 21.17, 51.06, 4.50, arial(9),
                           Sizing::FixedBox, Align::Left, value(headerText(header, fields::Fax))));
    h.texts.push_back(fixedText(QStringLiteral("Telefone:"), "QRLabel6", 124.62, 21.17, 14.02, 4.50,
                                arial(9, true), Sizing::ToText, Align::Left));
    h.texts.push_back(text("QRDBText13", TextKind::DataText, 139.44, 21.17, 53.45, 4.50, arial(9),
                           Sizing::FixedBox, Align::Left,
                           value(headerText(header, fields::Telefone))));
    h.texts.push_back(line("QRShape1", -0.26, 26.46, 201.61, 2.12));
    TextItem epp = fixedText(EppStatement, "EppLabel", 1.32, 28.05, 193.68, 4.50, arial(8, true),
                             Sizing::ToText, Align::Left);
    epp.onPrint = [data](QString &s) { EppLabelPrint(*data, s); };
    h.texts.push_back(epp);

    Band &title = t->titleBand;
    title.name = "QRBand4";
    title.kind = BandKind::Title;
    title.height = mm(4.23);
    title.texts = {
        fixedText(QStringLiteral("Item"), "QRLabel7", 1.32, 0, 7.67, 4.50, arial(10, true),
                  Sizing::ToText, Align::Left),
        fixedText(QStringLiteral("Produto"), "QRLabel8", 14.55, 0, 13.49, 4.50, arial(10, true),
                  Sizing::ToText, Align::Left),
        fixedText(QStringLiteral("Quantidade"), "QRLabel9", 120.39, 0, 19.84, 4.50, arial(10, true),
                  Sizing::ToText, Align::Right),
        fixedText(QStringLiteral("Valor Unitário"), "QRLabel10", 140.23, 0, 23.81, 4.50,
                  arial(10, true), Sizing::FixedBox, Align::Right),
        fixedText(QStringLiteral("Valor Total"), "QRLabel11", 165.36, 0, 34.40, 4.50,
                  arial(10, true), Sizing::FixedBox, Align::Right),
        fixedText(QStringLiteral("Marca"), "qrlMarca", 93.40, 0, 10.58, 4.50, arial(10, true),
                  Sizing::ToText, Align::Left),
    };
    // back() is the Marca heading only because it is listed last; reordering the list would switch
    // off another heading.
    title.texts.back().enabled = m_brand;

    Band &detail = t->detail;
    detail.name = "QRBand3";
    detail.kind = BandKind::Detail;
    detail.height = mm(4.23);
    detail.beforePrint = [data](const PrintContext &c) { return QRBand3BeforePrint(*data, c.row); };
    // Each column's index is looked up once here; the returned content reads the row from
    // data->tables, while items is referenced only during this build.
    auto field = [data, &items](const char *name) {
        const int index = items.fieldIndex(name);
        return [data, index](const PrintContext &c) {
            return rowText(data->tables->items(), c.row, index);
        };
    };
    detail.texts.push_back(text("QRDBText3", TextKind::DataText, 1.32, 0, 12.44, 3.70, tahoma8(),
                                Sizing::FixedBox, Align::Left, field(fields::Item)));
    // With the brand column shown the description ends at 14.55 + 78.32 = 92.87 mm, before the
    // brand at 93.66; without it, 14.55 + 105.57 = 120.12 mm, just before the quantity at 120.39.
    TextItem desc = text("descProdText", TextKind::DataText, 14.55, 0, m_brand ? 78.32 : 105.57,
                         3.70, tahoma8(), Sizing::Stretching, Align::Left, field(fields::DescProd));
    desc.anyLineBreak = true;
    detail.texts.push_back(desc);
    detail.texts.push_back(text("QRDBText8", TextKind::DataText, 120.39, 0, 19.84, 3.70, tahoma8(),
                                Sizing::FixedBox, Align::Right, field(fields::Qtde)));
    detail.texts.push_back(text("txtRefDesc", TextKind::DataText, 140.23, 0, 23.81, 3.70, tahoma8(),
                                Sizing::FixedBox, Align::Right, field(fields::Valor)));
    detail.texts.push_back(text("txtPKREF", TextKind::DataText, 165.36, 0, 34.40, 3.70, tahoma8(),
                                Sizing::FixedBox, Align::Right, field(fields::ValorTotal)));
    TextItem marca = text("qrtMarca", TextKind::DataText, 93.66, 0, 25.93, 3.70, tahoma8(),
                          Sizing::Stretching, Align::Left, field(fields::Marca));
    marca.enabled = m_brand;
    detail.texts.push_back(marca);

    Band &summary = t->summary;
    summary.name = "QRBand5";
    summary.kind = BandKind::Summary;
    summary.height = mm(21.17);
    summary.ruleTop = true;
    summary.texts.push_back(fixedText(QStringLiteral("TOTAL DA PROPOSTA:"), "QRLabel12", 103.19, 0,
                                      38.89, 4.50, arial(10, true), Sizing::ToText, Align::Left));
    // "TotalLabel" is a placeholder: onPrint always replaces it with the formatted total or empty
    // text.
    TextItem total = fixedText(QStringLiteral("TotalLabel"), "TotalLabel", 165.36, 0, 34.40, 4.50,
                               arial(10), Sizing::FixedBox, Align::Right);
    total.onPrint = [data](QString &s) { TotalLabelPrint(*data, s); };
    summary.texts.push_back(total);
    // A rule over the supplier's name and tax id, which share its 25.40 mm left edge and 106.10 mm
    // width.
    summary.texts.push_back(line("QRShape2", 25.40, 10.05, 106.10, 1.85));
    summary.texts.push_back(text("QRDBText5", TextKind::DataText, 25.40, 11.91, 106.10, 4.50,
                                 arial(10), Sizing::FixedBox, Align::Center, value(nome)));
    TextItem taxId = text("QRDBText7", TextKind::DataText, 25.40, 16.40, 106.10, 4.50, arial(10),
                          Sizing::FixedBox, Align::Center, value(cnpjCpf));
    taxId.onPrint = [data](QString &s) { QRDBText7Print(*data, s); };
    summary.texts.push_back(taxId);

    Band &footer = t->pageFooter;
    footer.name = "QRBand2";
    footer.kind = BandKind::PageFooter;
    footer.height = mm(4.23);
    footer.ruleTop = true;
    footer.texts.push_back(text("SysPag", TextKind::SystemText, 176.48, 0, 23.81, 4.50, arial(10),
                                Sizing::ToText, Align::Right, [](const PrintContext &c) {
                                    return QStringLiteral("Pagina:") +
                                           QString::number(c.pageNumber);
                                }));
    return t;
}

// ---------------------------------------------------------------- runs and output

std::unique_ptr<TextMeasurer> TPropostaReport::makeMeasurer() const
{
    // A measurer factory, when set, replaces the Qt measurer for every run.
    return m_measurerFactory ? m_measurerFactory() : std::make_unique<QtTextMeasurer>();
}

std::shared_ptr<RenderedPages> TPropostaReport::startPreview()
{
    // Only one preview run at a time: while the previous one is still laying out, nullptr is
    // returned and nothing starts.
    if (m_previewRun && !m_previewRun->isComplete())
        return nullptr;
    m_previewRun = std::make_shared<RenderedPages>(buildTemplate());
    // The factory is copied into the worker's function, so the worker builds its own measurer
    // without reaching back into this object.
    auto factory = m_measurerFactory;
    m_previewRun->startWorker([factory]() -> std::unique_ptr<TextMeasurer> {
        return factory ? factory() : std::make_unique<QtTextMeasurer>();
    });
    emit QuickRepPreview(m_previewRun);
    return m_previewRun;
}

std::vector<Page> TPropostaReport::layOutPages() const
{
    std::vector<Page> pages;
    const auto measurer = makeMeasurer();
    // Layout runs on the calling thread; each finished page is moved into the list.
    layOut(*buildTemplate(), *measurer, [&](Page &&p) { pages.push_back(std::move(p)); });
    return pages;
}

int TPropostaReport::writePdf(const QString &path) const
{
    const auto measurer = makeMeasurer();
    return report::writePdf(*buildTemplate(), *measurer, path);
}

// Created on first use as A4 portrait, full page, one copy and no duplex; the same printer then
// keeps the choices made in later dialogs.
QPrinter &TPropostaReport::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
        m_printer->setPageOrientation(QPageLayout::Portrait);
        m_printer->setFullPage(true);
        m_printer->setCopyCount(1);
        m_printer->setPaperSource(QPrinter::Auto);
        m_printer->setDuplex(QPrinter::DuplexNone);
        m_printer->setPrintRange(QPrinter::AllPages);
        m_printer->setDocName(ReportTitle);
    }
    return *m_printer;
}

bool TPropostaReport::print(const std::function<bool(int page)> &progress)
{
    // With no printer installed QPrinter would silently write a PDF instead.
    if (QPrinterInfo::availablePrinters().isEmpty())
        return false;
    QPrinter &p = printer();
    // Native output is set on each print, so an output format left from earlier use does not carry
    // over.
    p.setOutputFormat(QPrinter::NativeFormat);
    p.setDocName(ReportTitle);
    // The dialog's from and to pages apply only when a page range was chosen.
    const bool range = p.printRange() == QPrinter::PageRange;
    QPainter painter;
    if (!painter.begin(&p))
        throw orcavix::Error("the printer could not start the print job");
    const auto measurer = makeMeasurer();
    // The template is built afresh here, so the printed pages reflect the tables as they are now
    // rather than a preview run's template.
    printPages(*buildTemplate(), *measurer, p, painter, range ? p.fromPage() : 0,
               range ? p.toPage() : 0, progress);
    painter.end();
    return true;
}

bool TPropostaReport::printerSetup(QWidget *parent, int pageCount)
{
    // With the run complete the range is limited to its pages and preset to
    // them; before that, 0 to 9999 and not preset. The whole document is
    // the choice the dialog opens on.
    QPrinter &p = printer();
    p.setPrintRange(QPrinter::AllPages);
    if (pageCount > 0) {
        p.setFromTo(1, pageCount);
        return dialogs::provider().print(parent, &p, 1, pageCount);
    }
    return dialogs::provider().print(parent, &p, 0, 9999);
}
