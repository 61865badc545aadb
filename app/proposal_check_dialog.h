#pragma once
#include "proposal/rules/proposal_check.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class ProposalCheckDialog;
}

class QTreeWidgetItem;

// "Conferir proposta": the findings of the check, one a line with its
// severity. Activating a line (double click, Enter, "Ir para") accepts the
// dialog with that finding chosen; the caller goes there.
class ProposalCheckDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProposalCheckDialog(const std::vector<orcavix::Finding> &findings,
                                 QWidget *parent = nullptr);
    ~ProposalCheckDialog() override;

    // The position of the chosen finding in the list given.
    std::optional<int> chosen() const { return m_chosen; }

private:
    void choose(QTreeWidgetItem *line);

    std::unique_ptr<Ui::ProposalCheckDialog> ui;
    std::optional<int> m_chosen;
};

// The severity as the list shows it: "Erro" (an officer would refuse) or
// "Aviso" (worth a second look).
QString severityText(orcavix::Severity severity);
