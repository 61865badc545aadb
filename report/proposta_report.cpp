#include "report/proposta_report.h"

#include "desktop/desktop_locale.h"
#include "desktop/fonts.h"
#include "desktop/program_files.h"
#include "desktop/stored_text.h"
#include "proposal/base/error.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/display_format.h"
#include "proposal/values/display_formats.h"
#include "report/report_output.h"
#include "words/amount_in_words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>

#include <functional>

using namespace report;
namespace fields = orcavix::fields;
using orcavix::ItemFields;

const QString TPropostaReport::ReportTitle =
    QStringLiteral("Proposta de Fornecimento de Produtos / Serviços");
const QString TPropostaReport::EppStatement = QStringLiteral(
    "Fornecedor enquadrado como microempresa ou empresa de pequeno porte (para obter "
    "benefícios da lei complementar n° 123/2006)");

namespace {

// The display text of a field of the current record; empty when it cannot be read.
QString headerText(const orcavix::Table &table, const char *field)
{
    const int index = table.fieldIndex(field);
    if (index < 0 || table.recNo() < 0)
        return {};
    // An empty value prints nothing, not its mask's literals.
    const orcavix::Value &v = table.value(index);
    if (v.isNull() || (v.kind() == orcavix::Value::Kind::Bytes && v.asBytes().empty()))
        return {};
    try {
        return storedtext::toQString(table.displayText(index));
    } catch (const orcavix::Error &) {
        // A field that cannot be read prints as empty; the run goes on.
        return {};
    }
}

// A telephone or fax of the current record, with the grouping its digits
// call for, as the supplier window shows it; empty when it has no digits.
QString phoneText(const orcavix::Table &table, const char *field)
{
    if (table.fieldIndex(field) < 0 || table.recNo() < 0)
        return {};
    try {
        return storedtext::toQString(orcavix::masks::phoneText(table.asString(field)));
    } catch (const orcavix::Error &) {
        // As any header field: an unreadable one prints as empty.
        return {};
    }
}

// The display text of a field of an item row; empty when it cannot be read.
QString rowText(const orcavix::Table &table, int row, int field)
{
    if (field < 0)
        return {};
    try {
        return storedtext::toQString(table.displayTextAt(row, field));
    } catch (const orcavix::Error &) {
        // As in the header: an unreadable field prints as empty.
        return {};
    }
}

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
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

// sysDataHora: "Data/Hora: ", the short date and the long time; no time at midnight.
QString dateTimeText(const PrintContext &context)
{
    const QDateTime &now = context.now;
    const QLocale locale;
    QString s = QStringLiteral("Data/Hora: ") + locale.toString(now.date(), QLocale::ShortFormat);
    if (now.time() != QTime(0, 0))
        s += u' ' + locale.toString(now.time(), longTimeFormat(locale));
    return s;
}

// SysPag: "Pagina:" and the page number.
QString pageNumberText(const PrintContext &context)
{
    return QStringLiteral("Pagina:") + QString::number(context.pageNumber);
}

FontSpec arial(int pt, bool bold = false)
{
    return FontSpec{QStringLiteral("Arial"), pt, bold};
}

const FontSpec Tahoma8{QStringLiteral("Tahoma"), 8, false};

// A text that prints `text` whatever the row or page.
Content fixed(const QString &text)
{
    return [text](const PrintContext &) { return text; };
}

// A data text of the detail band: the field of the row being placed.
Content itemField(const std::shared_ptr<const PropostaData> &data, int ItemFields::*field)
{
    const int index = data->tables->items().itemFields().*field;
    return [data, index](const PrintContext &c) {
        return rowText(data->tables->items(), c.row, index);
    };
}

// The header fields' texts, read once per run.
struct HeaderTexts
{
    QString noticeNumber, nome, cnpjCpf, email, ierg, fax, telefone;
};

// A print-time rule of the report, given the data of the run.
template <void (*Rule)(const PropostaData &, QString &)>
PrintRule withData(const std::shared_ptr<const PropostaData> &data)
{
    return [data](QString &text) { Rule(*data, text); };
}

} // namespace

QString TableCurrentProposal::noticeNumberText() const
{
    return headerText(m_table, fields::NumeroEdital);
}

TPropostaReport::TPropostaReport(QObject *parent)
    : QObject(parent), m_tables(std::make_shared<orcavix::TablePair>())
{
    fonts::installSubstitutions();
}

TPropostaReport::~TPropostaReport()
{
    if (m_previewRun)
        m_previewRun->cancel();
    if (m_opening.joinable())
        m_opening.join();
}

namespace {

// A fresh, closed pair with the report's own separators, formats and masks
// set, for `exchange` to read into: a preview run still reading the old pair
// keeps it.
std::shared_ptr<orcavix::TablePair> newReportTables()
{
    auto tables = std::make_shared<orcavix::TablePair>();
    desktoplocale::applyTo(*tables);
    // The report's own formats, whatever the main window shows.
    tables->items().props(fields::Qtde).displayFormat = orcavix::formats::Quantity;
    tables->items().props(fields::Valor).displayFormat = orcavix::formats::Money;
    tables->items().props(fields::ValorTotal).displayFormat = orcavix::formats::Money;
    return tables;
}

// Reads the file into the tables; throws orcavix::Error.
void readInto(orcavix::TablePair &tables, const orcavix::XMLTransformProvider &exchange)
{
    exchange.open(tables);
    orcavix::Table &header = tables.header();
    const std::string tipo =
        header.fieldIndex(fields::Tipo) >= 0 ? header.asString(fields::Tipo) : std::string();
    header.props(fields::CNPJCPF).editMask = orcavix::masks::cnpjCpfFor(tipo);
    tables.items().first();
}

} // namespace

orcavix::XMLTransformProvider TPropostaReport::exchange() const
{
    const QString dir =
        m_mappingDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_mappingDir;
    orcavix::XMLTransformProvider provider;
    provider.configure(programfiles::corePath(QDir::toNativeSeparators(dir)),
                       programfiles::corePath(ProposalFile));
    return provider;
}

void TPropostaReport::OpenProposal()
{
    m_tables = newReportTables();
    readInto(*m_tables, exchange());
}

void TPropostaReport::OpenProposalInBackground()
{
    if (m_opening.joinable())
        return;
    auto tables = newReportTables();
    m_tables = tables;
    m_opening = std::thread(&TPropostaReport::readInBackground, this, tables, exchange());
}

void TPropostaReport::readInBackground(std::shared_ptr<orcavix::TablePair> tables,
                                       const orcavix::XMLTransformProvider &exchange)
{
    QString error;
    try {
        readInto(*tables, exchange);
    } catch (const std::exception &e) {
        // Whatever stopped the reading is reported to the window; nothing
        // may escape a thread.
        error = QString::fromUtf8(e.what());
    }
    QMetaObject::invokeMethod(
        this, [this, error] { finishOpening(error); }, Qt::QueuedConnection);
}

void TPropostaReport::finishOpening(const QString &error)
{
    m_opening.join();
    emit proposalOpened(error);
}

// ---------------------------------------------------------------- print-time rules

void TPropostaReport::QRDBText1Print(QString &text)
{
    text = QStringLiteral("Edital: ") + text;
}

void TPropostaReport::QRLabel1Print(const PropostaData &d, QString &text)
{
    text = d.tipo == u"J" ? QStringLiteral("CNPJ:") : QStringLiteral("CPF:");
}

void TPropostaReport::QRLabel4Print(const PropostaData &d, QString &text)
{
    text = d.tipo == u"J" ? QStringLiteral("Inscrição Estadual:") : QStringLiteral("RG:");
}

void TPropostaReport::EppLabelPrint(const PropostaData &d, QString &text)
{
    // The supplier window stores "V"; files from elsewhere carry "S".
    if (d.microempresa != u"S" && d.microempresa != u"V")
        text.clear();
}

bool TPropostaReport::QRBand3BeforePrint(const PropostaData &d, int row)
{
    const orcavix::Table &items = d.tables->items();
    return rowNumber(items, row, items.itemFields().valor) > 0 ||
           rowNumber(items, row, items.itemFields().valorTotal) > 0;
}

void TPropostaReport::TotalLabelPrint(const PropostaData &d, QString &text)
{
    // No priced item: no number to print.
    text = QString::fromStdString(d.totalText);
}

void TPropostaReport::TotalExtensoLabelPrint(const PropostaData &d, QString &text)
{
    // The words library writes UTF-8; no total, no words.
    try {
        text = QString::fromStdString(orcavix::exactTotalInWordsLine(d.exactTotal));
    } catch (const orcavix::Error &) {
        // Number words that cannot be had (ICU without its data) print
        // nothing, as an unreadable field does; the run goes on.
        text.clear();
    }
}

void TPropostaReport::QRDBText7Print(const PropostaData &d, QString &text)
{
    text = (d.tipo == u"J" ? QStringLiteral("CNPJ: ") : QStringLiteral("CPF: ")) + text;
}

// ---------------------------------------------------------------- template

// The template's tables, one row per text, in drawing order. Positions and
// sizes are millimetres from the band's top-left corner.
// clang-format off
// A row names only what differs from a text's defaults; g++ 12 warns about
// the members left out even of designated initializers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
namespace tables {

using enum TextKind;
using enum Sizing;
using enum Align;

// QRBand1, the page header.
Band pageHeaderBand(const HeaderTexts &h, const std::shared_ptr<const PropostaData> &data)
{
    Band band{.name = "QRBand1", .kind = BandKind::PageHeader, .height = mm(33.60), .ruleBottom = true};
    band.texts = {
        {.name = "QRSysData1",  .kind = SystemText, .left = mm(85.46),  .top = mm(6.35),  .width = mm(29.90),  .height = mm(6.09), .font = arial(14, true), .sizing = ToText,   .align = Center, .centreOnBand = true, .content = fixed(TPropostaReport::ReportTitle)},
        {.name = "sysDataHora", .kind = SystemText, .left = mm(164.57), .top = mm(1.06),  .width = mm(35.45),  .height = mm(4.50), .font = arial(10),       .sizing = ToText,   .align = Right,  .content = dateTimeText},
        {.name = "QRDBText1",   .kind = DataText,   .left = mm(83.87),  .top = mm(1.32),  .width = mm(33.34),  .height = mm(6.09), .font = arial(14, true), .sizing = ToText,   .align = Center, .centreOnBand = true, .content = fixed(h.noticeNumber), .onPrint = TPropostaReport::QRDBText1Print},
        {.name = "QRLabel1",    .kind = Label,      .left = mm(1.32),   .top = mm(15.08), .width = mm(9.26),   .height = mm(4.50), .font = arial(9, true),  .sizing = ToText,   .align = Right,  .content = fixed("CNPJ:"), .onPrint = withData<TPropostaReport::QRLabel1Print>(data)},
        {.name = "QRDBText2",   .kind = DataText,   .left = mm(11.91),  .top = mm(15.08), .width = mm(30.43),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Left,   .whole = true, .content = fixed(h.cnpjCpf)},
        {.name = "QRLabel2",    .kind = Label,      .left = mm(44.19),  .top = mm(15.08), .width = mm(18.26),  .height = mm(4.50), .font = arial(9, true),  .sizing = ToText,   .align = Left,   .content = fixed("Fornecedor:")},
        {.name = "QRDBText6",   .kind = DataText,   .left = mm(62.97),  .top = mm(15.08), .width = mm(67.47),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Left,   .content = fixed(h.nome)},
        {.name = "QRLabel3",    .kind = Label,      .left = mm(131.23), .top = mm(15.08), .width = mm(9.26),   .height = mm(4.50), .font = arial(9, true),  .sizing = ToText,   .align = Left,   .content = fixed("Email:")},
        {.name = "QRDBText10",  .kind = DataText,   .left = mm(141.02), .top = mm(15.08), .width = mm(58.47),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Left,   .content = fixed(h.email)},
        {.name = "QRLabel4",    .kind = Label,      .left = mm(1.32),   .top = mm(21.17), .width = mm(28.84),  .height = mm(4.50), .font = arial(9, true),  .sizing = ToText,   .align = Right,  .content = fixed("Inscrição Estadual:"), .onPrint = withData<TPropostaReport::QRLabel4Print>(data)},
        {.name = "QRDBText11",  .kind = DataText,   .left = mm(31.49),  .top = mm(21.17), .width = mm(31.49),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Left,   .whole = true, .content = fixed(h.ierg)},
        {.name = "QRLabel5",    .kind = Label,      .left = mm(65.09),  .top = mm(21.17), .width = mm(6.35),   .height = mm(4.50), .font = arial(9, true),  .sizing = ToText,   .align = Left,   .content = fixed("Fax:")},
        {.name = "QRDBText12",  .kind = DataText,   .left = mm(71.97),  .top = mm(21.17), .width = mm(51.06),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Left,   .content = fixed(h.fax)},
        {.name = "QRLabel6",    .kind = Label,      .left = mm(124.62), .top = mm(21.17), .width = mm(14.02),  .height = mm(4.50), .font = arial(9, true),  .sizing = ToText,   .align = Left,   .content = fixed("Telefone:")},
        {.name = "QRDBText13",  .kind = DataText,   .left = mm(139.44), .top = mm(21.17), .width = mm(53.45),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Left,   .content = fixed(h.telefone)},
        {.name = "QRShape1",    .kind = Line,       .left = mm(-0.26),  .top = mm(26.46), .width = mm(201.61), .height = mm(2.12), .sizing = FixedBox},
        {.name = "EppLabel",    .kind = Label,      .left = mm(1.32),   .top = mm(28.05), .width = mm(193.68), .height = mm(4.50), .font = arial(8, true),  .sizing = ToText,   .align = Left,   .content = fixed(TPropostaReport::EppStatement), .onPrint = withData<TPropostaReport::EppLabelPrint>(data)},
    };
    return band;
}

// QRBand4, the column headings.
Band titleBand(bool brand)
{
    Band band{.name = "QRBand4", .kind = BandKind::Title, .height = mm(4.23)};
    band.texts = {
        {.name = "QRLabel7",  .kind = Label, .left = mm(1.32),   .top = mm(0), .width = mm(7.67),  .height = mm(4.50), .font = arial(10, true), .sizing = ToText,   .align = Left,  .content = fixed("Item")},
        {.name = "QRLabel8",  .kind = Label, .left = mm(14.55),  .top = mm(0), .width = mm(13.49), .height = mm(4.50), .font = arial(10, true), .sizing = ToText,   .align = Left,  .content = fixed("Produto")},
        {.name = "QRLabel9",  .kind = Label, .left = mm(120.39), .top = mm(0), .width = mm(19.84), .height = mm(4.50), .font = arial(10, true), .sizing = ToText,   .align = Right, .content = fixed("Quantidade")},
        {.name = "QRLabel10", .kind = Label, .left = mm(140.23), .top = mm(0), .width = mm(23.81), .height = mm(4.50), .font = arial(10, true), .sizing = FixedBox, .align = Right, .content = fixed("Valor Unitário")},
        {.name = "QRLabel11", .kind = Label, .left = mm(165.36), .top = mm(0), .width = mm(34.40), .height = mm(4.50), .font = arial(10, true), .sizing = FixedBox, .align = Right, .content = fixed("Valor Total")},
        {.name = "qrlMarca",  .kind = Label, .left = mm(93.40),  .top = mm(0), .width = mm(10.58), .height = mm(4.50), .font = arial(10, true), .sizing = ToText,   .align = Left,  .content = fixed("Marca"), .enabled = brand},
    };
    return band;
}

// QRBand3, one item row. txtRefDesc prints the unit price and txtPKREF the
// line total; the description is narrower while the brand column is on.
// Numbers and tax numbers are printed whole.
Band detailBand(bool brand, const std::shared_ptr<const PropostaData> &data)
{
    Band band{.name = "QRBand3", .kind = BandKind::Detail, .height = mm(4.23)};
    band.texts = {
        {.name = "QRDBText3",    .kind = DataText, .left = mm(1.32),   .top = mm(0), .width = mm(12.44),                   .height = mm(3.70), .font = Tahoma8, .sizing = FixedBox,   .align = Left,  .whole = true, .content = itemField(data, &ItemFields::item)},
        {.name = "descProdText", .kind = DataText, .left = mm(14.55),  .top = mm(0), .width = mm(brand ? 78.32 : 105.57), .height = mm(3.70), .font = Tahoma8, .sizing = Stretching, .align = Left,  .anyLineBreak = true, .content = itemField(data, &ItemFields::descProd)},
        {.name = "QRDBText8",    .kind = DataText, .left = mm(120.39), .top = mm(0), .width = mm(19.84),                   .height = mm(3.70), .font = Tahoma8, .sizing = FixedBox,   .align = Right, .whole = true, .content = itemField(data, &ItemFields::qtde)},
        {.name = "txtRefDesc",   .kind = DataText, .left = mm(140.23), .top = mm(0), .width = mm(23.81),                   .height = mm(3.70), .font = Tahoma8, .sizing = FixedBox,   .align = Right, .whole = true, .content = itemField(data, &ItemFields::valor)},
        {.name = "txtPKREF",     .kind = DataText, .left = mm(165.36), .top = mm(0), .width = mm(34.40),                   .height = mm(3.70), .font = Tahoma8, .sizing = FixedBox,   .align = Right, .whole = true, .content = itemField(data, &ItemFields::valorTotal)},
        {.name = "qrtMarca",     .kind = DataText, .left = mm(93.66),  .top = mm(0), .width = mm(25.93),                   .height = mm(3.70), .font = Tahoma8, .sizing = Stretching, .align = Left,  .content = itemField(data, &ItemFields::marca), .enabled = brand},
    };
    band.beforePrint = [data](const PrintContext &c) {
        return TPropostaReport::QRBand3BeforePrint(*data, c.row);
    };
    return band;
}

// QRBand5, the total and the signature block. The total in words sits in
// the free space between the total and the signature line, ending under the
// figures; a long one grows to the left and is never cut.
Band summaryBand(const HeaderTexts &h, const std::shared_ptr<const PropostaData> &data)
{
    Band band{.name = "QRBand5", .kind = BandKind::Summary, .height = mm(21.17), .ruleTop = true};
    band.texts = {
        {.name = "QRLabel12",         .kind = Label,    .left = mm(103.19), .top = mm(0),     .width = mm(38.89),  .height = mm(4.50), .font = arial(10, true), .sizing = ToText,   .align = Left,   .content = fixed("TOTAL DA PROPOSTA:")},
        {.name = "TotalLabel",        .kind = Label,    .left = mm(165.36), .top = mm(0),     .width = mm(34.40),  .height = mm(4.50), .font = arial(10),       .sizing = FixedBox, .align = Right,  .whole = true, .content = fixed("TotalLabel"), .onPrint = withData<TPropostaReport::TotalLabelPrint>(data)},
        {.name = "TotalExtensoLabel", .kind = Label,    .left = mm(103.19), .top = mm(4.50),  .width = mm(96.57),  .height = mm(4.50), .font = arial(9),        .sizing = FixedBox, .align = Right,  .whole = true, .content = fixed("TotalExtensoLabel"), .onPrint = withData<TPropostaReport::TotalExtensoLabelPrint>(data)},
        {.name = "QRShape2",          .kind = Line,     .left = mm(25.40),  .top = mm(10.05), .width = mm(106.10), .height = mm(1.85), .sizing = FixedBox},
        {.name = "QRDBText5",         .kind = DataText, .left = mm(25.40),  .top = mm(11.91), .width = mm(106.10), .height = mm(4.50), .font = arial(10),       .sizing = FixedBox, .align = Center, .content = fixed(h.nome)},
        {.name = "QRDBText7",         .kind = DataText, .left = mm(25.40),  .top = mm(16.40), .width = mm(106.10), .height = mm(4.50), .font = arial(10),       .sizing = FixedBox, .align = Center, .whole = true, .content = fixed(h.cnpjCpf), .onPrint = withData<TPropostaReport::QRDBText7Print>(data)},
    };
    return band;
}

// QRBand2, the page footer.
Band pageFooterBand()
{
    Band band{.name = "QRBand2", .kind = BandKind::PageFooter, .height = mm(4.23), .ruleTop = true};
    band.texts = {
        {.name = "SysPag", .kind = SystemText, .left = mm(176.48), .top = mm(0), .width = mm(23.81), .height = mm(4.50), .font = arial(10), .sizing = ToText, .align = Right, .content = pageNumberText},
    };
    return band;
}

} // namespace tables
#pragma GCC diagnostic pop
// clang-format on

std::shared_ptr<const ReportTemplate> TPropostaReport::buildTemplate() const
{
    auto data = std::make_shared<PropostaData>();
    data->tables = m_tables;
    const orcavix::Table &header = m_tables->header();
    data->tipo = headerText(header, fields::Tipo);
    data->microempresa = headerText(header, fields::Microempresa);
    data->separators = m_tables->separators;
    data->totalText = m_tables->totalText(orcavix::formats::Money, data->separators);
    data->exactTotal = m_tables->exactTotal();
    HeaderTexts h;
    h.noticeNumber =
        m_current ? m_current->noticeNumberText() : headerText(header, fields::NumeroEdital);
    h.nome = headerText(header, fields::Nome);
    h.cnpjCpf = headerText(header, fields::CNPJCPF);
    h.email = headerText(header, fields::Email);
    h.ierg = headerText(header, fields::IERG);
    h.fax = phoneText(header, fields::Fax);
    h.telefone = phoneText(header, fields::Telefone);

    auto t = std::make_shared<ReportTemplate>();
    if (m_orientation == QPageLayout::Landscape)
        std::swap(t->pageWidth, t->pageHeight);
    t->title = ReportTitle;
    t->clock = m_clock;
    t->rowCount = m_tables->isOpen() ? m_tables->items().recordCount() : 0;
    t->pageHeader = tables::pageHeaderBand(h, data);
    t->titleBand = tables::titleBand(m_brand);
    t->detail = tables::detailBand(m_brand, data);
    t->summary = tables::summaryBand(h, data);
    t->pageFooter = tables::pageFooterBand();
    return t;
}

// ---------------------------------------------------------------- runs and output

namespace {

std::unique_ptr<TextMeasurer> measurerFrom(const MeasurerFactory &factory)
{
    return factory ? factory() : std::make_unique<QtTextMeasurer>();
}

} // namespace

std::unique_ptr<TextMeasurer> TPropostaReport::makeMeasurer() const
{
    return measurerFrom(m_measurerFactory);
}

std::shared_ptr<RenderedPages> TPropostaReport::startPreview()
{
    if (m_previewRun && !m_previewRun->isComplete())
        return nullptr;
    m_previewRun = std::make_shared<RenderedPages>(buildTemplate());
    m_previewRun->startWorker(std::bind_front(measurerFrom, m_measurerFactory));
    emit QuickRepPreview(m_previewRun);
    return m_previewRun;
}

void TPropostaReport::cancelPreview()
{
    if (m_previewRun && !m_previewRun->isComplete())
        m_previewRun->cancel();
    m_previewRun.reset();
}

std::vector<Page> TPropostaReport::layOutPages() const
{
    std::vector<Page> pages;
    const auto measurer = makeMeasurer();
    layOut(*buildTemplate(), *measurer, [&](Page &&p) { pages.push_back(std::move(p)); });
    return pages;
}

report::DocumentInfo TPropostaReport::documentInfo() const
{
    const orcavix::Table &header = m_tables->header();
    const QString notice =
        m_current ? m_current->noticeNumberText() : headerText(header, fields::NumeroEdital);
    const QString id = headerText(header, fields::CNPJCPF);
    // Parts with nothing to say are left out, with their separators.
    const auto joined = [](QStringList parts, const QString &separator) {
        parts.removeAll(QString());
        return parts.join(separator);
    };
    report::DocumentInfo info;
    info.title = notice.isEmpty() ? QStringLiteral("Proposta")
                                  : QStringLiteral("Proposta — Edital ") + notice;
    info.author = headerText(header, fields::Nome);
    info.subject = joined({headerText(header, fields::Entidade),
                           joined({headerText(header, fields::Modalidade), notice}, " ")},
                          " — ");
    const QString tipo = headerText(header, fields::Tipo);
    const QString idName = tipo == u"J"   ? QStringLiteral("CNPJ ")
                           : tipo == u"F" ? QStringLiteral("CPF ")
                                          : QStringLiteral("CNPJ/CPF ");
    info.keywords = joined({id.isEmpty() ? QString() : idName + id,
                            notice.isEmpty() ? QString() : QStringLiteral("Edital ") + notice},
                           ", ");
    return info;
}

int TPropostaReport::writePdf(const QString &path) const
{
    const auto measurer = makeMeasurer();
    return report::writePdf(*buildTemplate(), *measurer, documentInfo(), path);
}
