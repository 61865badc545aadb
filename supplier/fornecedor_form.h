#pragma once
#include "proposal/tables/table_pair.h"
#include "widgets/window_place.h"

#include <QDialog>

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // Where "Guardar como padrão" keeps the supplier's data.
    virtual QString supplierDefaultsFile() const = 0;
    // Where the window's place is kept between openings; none by default.
    virtual const windowplace::Store *windowPlaces() const { return nullptr; }
};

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
    // "Guardar como padrão": keeps every field of the window for the next
    // proposals.
    void GuardarPadraoBtnClick();
    // The box of `field` gets the focus when the window opens, instead of
    // the name box; unknown fields are passed over.
    void focusFieldOnOpen(const std::string &field);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Construction steps: controls bound to their fields, the Tab order with
    // the option entries, the buttons and keys.
    void bindControls();
    void setUpTabOrder();
    void connectCommands();
    void FormActivate();
    bool CheckRequiredField(const char *field, QWidget *box);
    void attention(const QString &text, QWidget *box);
    // Hands over the input in progress of the focused control when it is
    // valid; a refused masked input is dropped.
    void keepFocusedInput();
    // Hands over the input in progress of the focused control, as leaving it
    // would; false (after the box's message) when it was refused.
    bool handOverFocusedInput();
    // The box showing `field`; nullptr when none does.
    QWidget *boxOf(std::string_view field) const;

    SupplierHost &m_host;
    std::unique_ptr<Ui::TFornecedorForm> ui;
    std::vector<std::pair<std::string, QWidget *>> m_boxes; // field → box
    std::string m_focusOnOpen;
};
