#pragma once
#include "proposal/sheets/price_sheet.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ImportPreviewDialog;
}

// What importing a sheet would change, shown before anything does: the rows
// that change a price or a brand, the items the proposal lacks, the rows
// refused with their reasons, the rows of totals skipped, and the columns
// that look like prices but are not read. "Aplicar" accepts; nothing is
// applied here.
class ImportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    ImportPreviewDialog(const orcavix::ImportPlan &plan, const QString &sheetName,
                        QWidget *parent = nullptr);
    ~ImportPreviewDialog() override;

private:
    void fillTable(const orcavix::ImportPlan &plan);
    QString summary(const orcavix::ImportPlan &plan, const QString &sheetName) const;

    std::unique_ptr<Ui::ImportPreviewDialog> ui;
};
