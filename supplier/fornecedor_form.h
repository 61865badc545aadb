#pragma once
#include "proposal/table_pair.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class TFornecedorForm;
}

// What the supplier window needs of the main window.
class SupplierHost
{
public:
    virtual ~SupplierHost() = default;
    // The main window's proposal and item tables, edited directly.
    virtual orcavix::TablePair &supplierTables() = 0;
    // Posts the proposal record and applies every pending change; false
    // (after showing the error) when the save stopped.
    virtual bool SaveSequence() = 0;
    virtual void UpdateActionButtons() = 0;
};

// Whether a supplier field passes the required check: text that is neither
// null nor only spaces and control characters.
bool requiredTextFilled(const orcavix::Value &value);

// "Dados do Fornecedor": the supplier's registration data, bound to the
// main window's proposal record.
class TFornecedorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFornecedorForm(SupplierHost &host, QWidget *parent = nullptr);
    ~TFornecedorForm() override;

    // Labels, boxes and the CNPJCPF mask follow the person type chosen.
    void TipoGroupExit();
    void SalvarBtnClick();
    void ExitBtnClick();
    // The required fields in order, then the CPF/CNPJ check digits.
    bool ValidateSupplier();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormActivate();
    bool CheckRequiredField(const char *field, QWidget *box);
    void attention(const QString &text, QWidget *box);
    // Hands over the input in progress of the focused control when it is
    // valid; a refused masked input is dropped.
    void keepFocusedInput();

    SupplierHost &m_host;
    std::unique_ptr<Ui::TFornecedorForm> ui;
};
