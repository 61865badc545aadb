/*
 * Shows the check's findings in a list dialog. A summary line counts errors and warnings. Each
 * finding, up to a cap, then appears with its severity word, icon and clipped text, and carries
 * its index in the given vector. Activating a line by double click, Enter or the go-to button
 * records that index and accepts the dialog, and chosen() then returns it. The close button
 * rejects, leaving nothing chosen.
 */
#include "app/proposal_check_dialog.h"

#include "proposal/base/error.h"
#include "ui_proposal_check_dialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

using namespace orcavix;

namespace {
// The longest a finding reads: the check quotes input in part, and a line is
// never let to grow with a cell anyway.
constexpr size_t MaxFindingChars = 300;
} // namespace

// Any severity other than Reject reads as a warning.
QString severityText(Severity severity)
{
    return severity == Severity::Reject ? QStringLiteral("Erro") : QStringLiteral("Aviso");
}

ProposalCheckDialog::ProposalCheckDialog(const std::vector<Finding> &findings, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ProposalCheckDialog>())
{
    ui->setupUi(this);
    const auto errors = std::count_if(findings.begin(), findings.end(), [](const Finding &f) {
        return f.severity == Severity::Reject;
    });
    // Findings of any severity other than Reject count as warnings, so the two counts add up to
    // the total.
    const auto warnings = static_cast<long>(findings.size()) - errors;
    QStringList counts;
    // With 2 errors and 1 warning the summary reads "2 erros, que o órgão pode recusar e 1 aviso,
    // para conferir se está certo".
    if (errors > 0)
        counts << (errors == 1 ? QStringLiteral("1 erro, que o órgão pode recusar")
                               : QStringLiteral("%1 erros, que o órgão pode recusar").arg(errors));
    if (warnings > 0)
        counts << (warnings == 1
                       ? QStringLiteral("1 aviso, para conferir se está certo")
                       : QStringLiteral("%1 avisos, para conferir se estão certos").arg(warnings));
    ui->SummaryLabel->setText(
        QStringLiteral("A conferência encontrou %1.\nEscolha uma linha e tecle Enter (ou dê um "
                       "duplo clique) para ir até o item ou o campo.")
            .arg(counts.join(QStringLiteral(" e "))));

    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // The first findings are listed, then how many more there are: a list
    // of thousands is read by nobody and takes long to show.
    const size_t listed = std::min(findings.size(), MaxListedRows);
    for (size_t i = 0; i < listed; ++i) {
        const Finding &f = findings[i];
        auto *line = new QTreeWidgetItem(
            ui->FindingsList,
            {severityText(f.severity), QString::fromStdString(clipped(f.text, MaxFindingChars))});
        line->setIcon(0, f.severity == Severity::Reject ? errorIcon : warningIcon);
        line->setToolTip(1, line->text(1));
        // The finding's index in the given vector is stored for choose(). The overflow line gets
        // none, which is how choose() tells it apart.
        line->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    if (listed < findings.size())
        new QTreeWidgetItem(ui->FindingsList, {QString(), QString::fromStdString(
                                                              moreRows(findings.size() - listed))});
    ui->FindingsList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The first line starts current, so Enter or the button works at once. With no findings there
    // is no line, and the null item is ignored by choose().
    ui->FindingsList->setCurrentItem(ui->FindingsList->topLevelItem(0));
    ui->FindingsList->setFocus();

    connect(ui->FindingsList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *line) { choose(line); });
    connect(ui->IrParaBtn, &QPushButton::clicked, this,
            [this] { choose(ui->FindingsList->currentItem()); });
    connect(ui->FecharBtn, &QPushButton::clicked, this, &QDialog::reject);
}

ProposalCheckDialog::~ProposalCheckDialog() = default;

void ProposalCheckDialog::choose(QTreeWidgetItem *line)
{
    // The line counting the findings not listed leads nowhere.
    if (!line || !line->data(0, Qt::UserRole).isValid())
        return;
    m_chosen = line->data(0, Qt::UserRole).toInt();
    accept();
}
