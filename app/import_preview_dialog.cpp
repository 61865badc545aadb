/*
 * Turns an ImportPlan into a preview dialog: a summary of which sheet column is read and how many
 * rows fall under each outcome, above a table of the rows that change and the rows left out.
 * previewLines merges the changed rows with the not-found, refused and skipped rows, caps the
 * left-out ones at MaxListedRows and sorts everything by sheet line. fillTable then writes each
 * line as six cells. Aplicar is enabled, and made the default button, only when some row changes.
 * Both buttons only close the dialog, so applying the plan is left to the caller.
 */
#include "app/import_preview_dialog.h"

#include "desktop/desktop_locale.h"
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/display_format.h"
#include "ui_import_preview_dialog.h"

#include <QHeaderView>
#include <QPushButton>

#include <algorithm>

using namespace orcavix;

namespace {

// These indices match the order of the six texts fillTable builds for each row.
enum Column { LineColumn, ItemColumn, UnitColumn, TotalColumn, BrandColumn, StatusColumn };

// One line of the preview table.
struct PreviewLine
{
    // Zero means the line has no sheet row (the closing "more rows" line); its line cell is left
    // blank.
    int line = 0;
    QString item;
    QString unit, total, brand;
    QString status;
    QColor background; // invalid: the table's own
};

// An absent value gives an empty text. A present one goes through formatFloat with the desktop's
// number separators.
QString money(const std::optional<double> &v)
{
    return v ? QString::fromStdString(
                   formatFloat(*v, "###,###,##0.00##", desktoplocale::numberSeparators()))
             : QString();
}

// "before → after" when the texts differ, else the one text; an empty side
// of a change reads as `empty`.
QString change(const QString &before, const QString &after, const QString &empty)
{
    // Equal texts show once. Otherwise both sides show: change("10,00", "12,00", "(vazio)") gives
    // "10,00 → 12,00", and change("", "5,00", "(vazio)") gives "(vazio) → 5,00".
    if (before == after)
        return before;
    return (before.isEmpty() ? empty : before) + QStringLiteral(" → ") +
           (after.isEmpty() ? empty : after);
}

// A brand as the sheet or the proposal has it, quoted in part when long.
QString brandText(const std::string &cp1252)
{
    // The brand is converted to UTF-8 first and then clipped.
    return QString::fromStdString(clipped(cp1252ToUtf8(cp1252)));
}

// The longest a reason may read: the core quotes input in part, and a
// reason is never let to grow with a cell anyway.
constexpr size_t MaxReasonChars = 300;

QString counted(int n, const char *one, const char *many)
{
    // Only exactly 1 takes the singular, so counted(0, ...) reads "0 itens serão alterados".
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// The price the sheet supplies goes in the column that priceField names, and the recomputed other
// price goes in the other column. When priceChanges is false, the old price appears on both sides,
// so that cell shows no arrow.
PreviewLine plannedLine(const PlannedRow &p, const ImportPlan &plan)
{
    PreviewLine l;
    l.line = p.line;
    l.item = QString::number(p.item);
    // Without a price field, the unit and total cells stay blank.
    if (!plan.priceField.empty()) {
        const QString empty = QStringLiteral("(vazio)");
        const QString typed =
            change(money(p.oldPrice), money(p.priceChanges ? p.newPrice : p.oldPrice), empty);
        const QString other = change(money(p.oldOther), money(p.newOther), empty);
        const bool typedIsUnit = plan.priceField == fields::Valor;
        l.unit = typedIsUnit ? typed : other;
        l.total = typedIsUnit ? other : typed;
    }
    // The new brand is shown only when the row changes the brand and a new brand is present;
    // otherwise both sides are the old brand.
    const std::string &after = p.brandChanges && p.newBrand ? *p.newBrand : p.oldBrand;
    l.brand = change(brandText(p.oldBrand), brandText(after), QStringLiteral("(vazia)"));
    l.status = QStringLiteral("Alterado");
    return l;
}

PreviewLine problemLine(const SheetRowProblem &p, const QString &what, const QColor &background)
{
    PreviewLine l;
    l.line = p.line;
    // A problem with no item number leaves the item cell blank.
    l.item = p.item ? QString::number(*p.item) : QString();
    l.status =
        what + QStringLiteral(": ") + QString::fromStdString(clipped(p.reason, MaxReasonChars));
    l.background = background;
    return l;
}

bool bySheetLine(const PreviewLine &a, const PreviewLine &b)
{
    return a.line < b.line;
}

// The lines worth reading, in the sheet's order: what changes and the first
// MaxListedRows rows left out, then how many more were; matched rows without
// a change are only counted.
std::vector<PreviewLine> previewLines(const ImportPlan &plan)
{
    std::vector<PreviewLine> leftOut;
    for (const SheetRowProblem &p : plan.notFound)
        leftOut.push_back(problemLine(p, QStringLiteral("Não encontrado"), QColor(255, 243, 205)));
    for (const SheetRowProblem &p : plan.refused)
        leftOut.push_back(problemLine(p, QStringLiteral("Recusado"), QColor(255, 221, 221)));
    for (const SheetRowProblem &p : plan.skipped)
        leftOut.push_back(problemLine(p, QStringLiteral("Ignorada"), QColor(235, 235, 235)));
    // The stable sort keeps not-found before refused before skipped when they share a sheet line.
    std::stable_sort(leftOut.begin(), leftOut.end(), bySheetLine);
    // Left-out lines beyond MaxListedRows are dropped from the end of the sorted list, which holds
    // the highest sheet lines. With five too many, those five go, and a closing line reports
    // moreRows(5).
    const size_t more = leftOut.size() > MaxListedRows ? leftOut.size() - MaxListedRows : 0;
    leftOut.resize(leftOut.size() - more);

    std::vector<PreviewLine> lines;
    // Matched rows with no change are only counted in the summary, never listed.
    for (const PlannedRow &p : plan.rows)
        if (p.changes())
            lines.push_back(plannedLine(p, plan));
    lines.insert(lines.end(), leftOut.begin(), leftOut.end());
    // Sorting the merged list is stable, so a changed row stays ahead of a left-out one that
    // shares its sheet line.
    std::stable_sort(lines.begin(), lines.end(), bySheetLine);
    // The "more rows" line is appended after the sort, so it always comes last.
    if (more > 0) {
        PreviewLine rest;
        rest.status = QString::fromStdString(moreRows(more));
        lines.push_back(rest);
    }
    return lines;
}

} // namespace

ImportPreviewDialog::ImportPreviewDialog(const ImportPlan &plan, const QString &sheetName,
                                         QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ImportPreviewDialog>())
{
    // setupUi must run first, because summary and fillTable write into the widgets it creates.
    ui->setupUi(this);
    ui->SummaryLabel->setText(summary(plan, sheetName));
    fillTable(plan);
    const bool anything = plan.changingRows() > 0;
    ui->AplicarBtn->setEnabled(anything);
    ui->AplicarBtn->setDefault(anything);
    connect(ui->AplicarBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelarBtn, &QPushButton::clicked, this, &QDialog::reject);
    ui->PreviewTable->setFocus();
}

// The destructor is defined here, where Ui::ImportPreviewDialog is a complete type, as the
// unique_ptr needs to delete it.
ImportPreviewDialog::~ImportPreviewDialog() = default;

void ImportPreviewDialog::fillTable(const ImportPlan &plan)
{
    const std::vector<PreviewLine> lines = previewLines(plan);
    QTableWidget *t = ui->PreviewTable;
    t->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < t->rowCount(); ++r) {
        const PreviewLine &l = lines[r];
        const QString texts[] = {l.line > 0 ? QString::number(l.line) : QString(),
                                 l.item,
                                 l.unit,
                                 l.total,
                                 l.brand,
                                 l.status};
        for (int c = 0; c < 6; ++c) {
            auto *cell = new QTableWidgetItem(texts[c]);
            // Numeric cells are right-aligned; the brand and status cells keep the table's own
            // alignment.
            if (c != BrandColumn && c != StatusColumn)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (l.background.isValid())
                cell->setBackground(l.background);
            // The tooltip repeats the full text, since a column can still cut long text after the
            // last one is stretched.
            cell->setToolTip(texts[c]);
            t->setItem(r, c, cell);
        }
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    // Making the first cell current gives arrow keys a starting point in a non-empty table.
    if (t->rowCount() > 0)
        t->setCurrentCell(0, 0);
}

QString ImportPreviewDialog::summary(const ImportPlan &plan, const QString &sheetName) const
{
    QStringList parts;
    QString source = QStringLiteral("Planilha \"%1\": ").arg(sheetName);
    // The column name is worked out even without a price field, but only the branches that read
    // prices use it.
    const QString column = QString::fromStdString(sheetColumnName(plan.priceColumn));
    // The final branch covers any mode that is neither Unit nor Total.
    if (plan.priceField.empty())
        source += QStringLiteral("sem coluna de preços, só as marcas são lidas.");
    else if (plan.mode == ValueMode::Unit)
        source += QStringLiteral("preços lidos da coluna %1, o valor unitário (Informar Valor: "
                                 "Unitário); o valor total é recalculado.")
                      .arg(column);
    else if (plan.mode == ValueMode::Total)
        source += QStringLiteral("preços lidos da coluna %1, o valor total (Informar Valor: "
                                 "Total); o valor unitário é recalculado.")
                      .arg(column);
    else
        source += QStringLiteral("preços lidos da coluna %1, o valor total (nada escolhido em "
                                 "Informar Valor); o valor unitário não é recalculado.")
                      .arg(column);
    parts << source;
    // Prices the import passes over must be seen before anything changes.
    constexpr size_t namedColumns = 3;
    // At most three unread columns are named one by one. With five, three warning lines appear,
    // then one that reads "mais 2 colunas".
    for (size_t i = 0; i < plan.unreadColumns.size() && i < namedColumns; ++i)
        parts << QStringLiteral("Atenção: %1. Os valores dessa coluna não são lidos.")
                     .arg(QString::fromStdString(unreadColumnReason(plan.unreadColumns[i])));
    if (plan.unreadColumns.size() > namedColumns)
        parts << QStringLiteral("Atenção: mais %1 colunas parecem ser de preços e não são lidas.")
                     .arg(plan.unreadColumns.size() - namedColumns);

    const int changing = plan.changingRows();
    // Unchanged counts only matched rows; not-found, refused and skipped rows are counted apart.
    const int unchanged = static_cast<int>(plan.rows.size()) - changing;
    QStringList counts;
    // The count of changing items always appears, even at zero; the other counts appear only when
    // they are above zero.
    counts << counted(changing, "item será alterado", "itens serão alterados");
    if (unchanged > 0)
        counts << counted(unchanged, "item fica como está", "itens ficam como estão");
    if (!plan.notFound.empty())
        counts << counted(static_cast<int>(plan.notFound.size()), "item não encontrado na proposta",
                          "itens não encontrados na proposta");
    if (!plan.refused.empty())
        counts << counted(static_cast<int>(plan.refused.size()), "linha recusada",
                          "linhas recusadas");
    if (!plan.skipped.empty())
        counts << counted(static_cast<int>(plan.skipped.size()), "linha ignorada",
                          "linhas ignoradas");
    parts << counts.join(QStringLiteral(", ")) + QLatin1Char('.');

    // The note on left-out rows appears only when something will change and the plan has problems.
    if (changing > 0 && plan.hasProblems())
        parts << QStringLiteral("As linhas recusadas e os itens não encontrados ficam de fora.");
    parts << (changing > 0 ? QStringLiteral("Com \"Aplicar\" as alterações ficam pendentes na "
                                            "proposta: nada é gravado no arquivo até você "
                                            "clicar em Salvar.")
                           : QStringLiteral("Nada a alterar."));
    // Each part becomes a line of its own in the summary label.
    return parts.join(QLatin1Char('\n'));
}
