#include "supplier/fornecedor_form.h"

#include "desktop/supplier_defaults.h"
#include "proposal/base/error.h"
#include "proposal/rules/supplier_profile.h"
#include "proposal/rules/tax_ids.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "ui_fornecedor_form.h"
#include "widgets/data_controls.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>

#include <type_traits>

using namespace orcavix;

namespace {

// Design width: the two image buttons keep their distance to the right edge.
constexpr int DesignWidth = 783;

const QString PlaceName = QStringLiteral("JanelaFornecedor");

const QStringList States = {"",   "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                            "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR", "RJ",
                            "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

} // namespace

TFornecedorForm::TFornecedorForm(SupplierHost &host, QWidget *parent)
    : QDialog(parent), m_host(host), ui(std::make_unique<Ui::TFornecedorForm>())
{
    ui->setupUi(this);
    // A screen too small for the designed form scrolls the fields; the
    // buttons below stay in view.
    auto *fields = new QScrollArea(this);
    fields->setFrameShape(QFrame::NoFrame);
    fields->setFocusPolicy(Qt::NoFocus);
    fields->setWidgetResizable(true);
    ui->formLayout->replaceWidget(ui->ClientArea, fields);
    fields->setWidget(ui->ClientArea);
    ui->SalvarBtn->setIcon(icons::confirm());
    ui->ExitBtn->setIcon(icons::exit());
    ui->MicroempresaGroup->setEntries({QStringLiteral("Sim"), QStringLiteral("Não")},
                                      {QStringLiteral("V"), QStringLiteral("F")}, 2);
    ui->TipoGroup->setEntries({QStringLiteral("Física"), QStringLiteral("Jurídica")},
                              {QStringLiteral("F"), QStringLiteral("J")}, 2);
    ui->DBComboBox1->addItems(States);
    // The box typed into inside the combo box is announced by the same label.
    ui->DBComboBox1->lineEdit()->setAccessibleName(ui->Label7->text());
    bindControls();
    setUpTabOrder();
    connectCommands();
    ui->NomeEdit->setFocus();
    windowplace::open(*this, m_host.windowPlaces(), PlaceName);
}

void TFornecedorForm::bindControls()
{
    Table &t = m_host.supplierTables().header();
    // The fields of SupplierWindowFields in its order, each named here beside
    // its control, which that list of names alone cannot pair.
    const std::pair<datacontrols::FieldLink *, const char *> bindings[] = {
        {ui->NomeEdit, fields::Nome},
        {ui->MicroempresaGroup, fields::Microempresa},
        {ui->DBEdit2, fields::Endereco},
        {ui->DBEdit3, fields::Numero},
        {ui->DBEdit4, fields::Complemento},
        {ui->DBEdit5, fields::Bairro},
        {ui->DBEdit6, fields::Cidade},
        {ui->DBComboBox1, fields::Estado},
        {ui->DBEdit7, fields::CEP},
        {ui->DBEdit8, fields::Email},
        {ui->DBEdit9, fields::Telefone},
        {ui->DBEdit10, fields::Fax},
        {ui->DBEdit11, fields::Celular},
        {ui->TipoGroup, fields::Tipo},
        {ui->CnpjCpfEdit, fields::CNPJCPF},
        {ui->IERGEdit, fields::IERG},
        {ui->IMEdit, fields::InscricaoMunicipal},
        {ui->ContadorEdit, fields::NomeContador},
        {ui->FoneContadorEdit, fields::TelefoneContador},
    };
    static_assert(std::extent_v<decltype(bindings)> == SupplierWindowFields.size());
    for (const auto &[control, field] : bindings) {
        control->bind(t, field);
        m_boxes.emplace_back(field, dynamic_cast<QWidget *>(control));
    }
}

void TFornecedorForm::setUpTabOrder()
{
    // The entries are made after the form: put them in the Tab order now.
    const QList<QWidget *> tabOrder = {ui->NomeEdit,
                                       ui->MicroempresaGroup->button(0),
                                       ui->MicroempresaGroup->button(1),
                                       ui->DBEdit2,
                                       ui->DBEdit3,
                                       ui->DBEdit4,
                                       ui->DBEdit5,
                                       ui->DBEdit6,
                                       ui->DBComboBox1,
                                       ui->DBEdit7,
                                       ui->DBEdit8,
                                       ui->DBEdit9,
                                       ui->DBEdit10,
                                       ui->DBEdit11,
                                       ui->TipoGroup->button(0),
                                       ui->TipoGroup->button(1),
                                       ui->CnpjCpfEdit,
                                       ui->IERGEdit,
                                       ui->IMEdit,
                                       ui->ContadorEdit,
                                       ui->FoneContadorEdit};
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
}

void TFornecedorForm::connectCommands()
{
    connect(ui->TipoGroup, &datacontrols::DBRadioGroup::exited, this,
            &TFornecedorForm::TipoGroupExit);
    connect(ui->SalvarBtn, &QToolButton::clicked, this, &TFornecedorForm::SalvarBtnClick);
    // The image buttons take no focus: saving has its keys (Alt+S would
    // otherwise type an "s").
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::ALT | Qt::Key_S)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                &TFornecedorForm::SalvarBtnClick);
    connect(ui->ExitBtn, &QToolButton::clicked, this, &TFornecedorForm::ExitBtnClick);
    // Takes no focus either, so the designed Tab order stays; Alt+G presses it.
    connect(ui->GuardarPadraoBtn, &QPushButton::clicked, this,
            &TFornecedorForm::GuardarPadraoBtnClick);
}

TFornecedorForm::~TFornecedorForm() = default;

void TFornecedorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFornecedorForm::hideEvent(QHideEvent *event)
{
    // Closed, not minimized with the program.
    if (!event->spontaneous())
        windowplace::keep(*this, m_host.windowPlaces(), PlaceName);
    QDialog::hideEvent(event);
}

void TFornecedorForm::FormActivate()
{
    TipoGroupExit();
    QWidget *box = boxOf(m_focusOnOpen);
    (box && box->isEnabled() ? box : ui->NomeEdit)->setFocus();
}

void TFornecedorForm::focusFieldOnOpen(const std::string &field)
{
    m_focusOnOpen = field;
}

QWidget *TFornecedorForm::boxOf(std::string_view field) const
{
    for (const auto &[name, box] : m_boxes)
        if (name == field)
            return box;
    return nullptr;
}

void TFornecedorForm::TipoGroupExit()
{
    // The group's chosen entry counts, not the stored value; no choice counts as "Jurídica".
    const bool natural = ui->TipoGroup->chosenIndex() == 0;
    ui->TipoLabel->setText(natural ? QStringLiteral("CPF*") : QStringLiteral("CNPJ*"));
    ui->IECILabel->setText(natural ? QStringLiteral("RG") : QStringLiteral("Inscrição Estadual"));
    for (QWidget *box :
         {static_cast<QWidget *>(ui->IMEdit), static_cast<QWidget *>(ui->ContadorEdit),
          static_cast<QWidget *>(ui->FoneContadorEdit)}) {
        // Disabling keeps what the boxes hold.
        box->setEnabled(!natural);
        box->setBackgroundRole(natural ? QPalette::Button : QPalette::Base);
        box->setAutoFillBackground(natural);
    }
    m_host.supplierTables().header().props(fields::CNPJCPF).editMask =
        natural ? masks::Cpf : masks::Cnpj;
    ui->CnpjCpfEdit->refresh();
}

void TFornecedorForm::attention(const QString &text, QWidget *box)
{
    dialogs::Message m;
    m.caption = QStringLiteral("ATENÇÃO");
    m.text = text;
    m.icon = dialogs::Icon::None;
    dialogs::provider().message(this, m);
    if (box)
        box->setFocus();
}

bool TFornecedorForm::CheckRequiredField(const char *field, QWidget *box)
{
    const Table &t = m_host.supplierTables().header();
    if (t.fieldIndex(field) >= 0 && requiredFieldFilled(t.value(field)))
        return true;
    attention(QStringLiteral("Campo Obrigatório (%1)").arg(QString::fromLatin1(field)), box);
    return false;
}

bool TFornecedorForm::ValidateSupplier()
{
    for (const char *field : SupplierRequiredFields)
        if (!CheckRequiredField(field, boxOf(field)))
            return false;
    // A mistyped CPF or CNPJ disqualifies the proposal: check its digits by
    // the mask in force.
    const std::string number = m_host.supplierTables().header().asString(fields::CNPJCPF);
    const bool natural = ui->TipoGroup->chosenIndex() == 0;
    if (natural ? !isValidCpf(number) : !isValidCnpj(number)) {
        attention(natural ? QStringLiteral("CPF inválido") : QStringLiteral("CNPJ inválido"),
                  ui->CnpjCpfEdit);
        return false;
    }
    return true;
}

void TFornecedorForm::SalvarBtnClick()
{
    // Whatever control has the focus hands its input over first, the name
    // box included, so what is on the screen is what is checked and saved.
    if (!handOverFocusedInput())
        return;
    ui->NomeEdit->setFocus();
    if (!m_host.supplierTables().hasPendingChanges())
        return;
    if (!ValidateSupplier())
        return;
    if (!dialogs::confirm(this, QStringLiteral("Confirma a GRAVAÇÃO?")))
        return;
    if (!m_host.SaveSequence())
        return;
    m_host.UpdateActionButtons();
    accept();
}

bool TFornecedorForm::handOverFocusedInput()
{
    datacontrols::FieldLink *link = datacontrols::focusedLink();
    if (!link)
        return true;
    const bool wasTipo = link == static_cast<datacontrols::FieldLink *>(ui->TipoGroup);
    if (link->isInputModified() && !link->handOver())
        return false;
    if (wasTipo)
        TipoGroupExit();
    return true;
}

void TFornecedorForm::GuardarPadraoBtnClick()
{
    // What is on the screen is what is kept, the box being typed in included.
    if (!handOverFocusedInput())
        return;
    const SupplierProfile profile = supplierProfileOf(m_host.supplierTables().header());
    if (isBlank(profile)) {
        attention(
            QStringLiteral("Preencha os dados do fornecedor antes de guardá-los como padrão."),
            nullptr);
        return;
    }
    // A wrong number kept here would fill every later proposal.
    if (const std::string doubt = questionBeforeKeeping(profile);
        !doubt.empty() && !dialogs::confirm(this, QString::fromStdString(doubt)))
        return;
    try {
        saveSupplierDefaults(profile, m_host.supplierDefaultsFile());
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
        return;
    }
    dialogs::inform(this, QStringLiteral("Dados do fornecedor guardados como padrão."));
}

void TFornecedorForm::keepFocusedInput()
{
    datacontrols::FieldLink *link = datacontrols::focusedLink();
    if (!link || !link->isInputModified())
        return;
    try {
        link->handOver(datacontrols::FieldLink::Report::Throw);
    } catch (const Error &) {
        // A refused masked input is dropped, as Esc would drop it.
        link->abandonInput();
    }
}

void TFornecedorForm::ExitBtnClick()
{
    close();
}

void TFornecedorForm::reject()
{
    keepFocusedInput();
    QDialog::reject();
}

void TFornecedorForm::closeEvent(QCloseEvent *event)
{
    keepFocusedInput();
    QDialog::closeEvent(event);
}

void TFornecedorForm::keyPressEvent(QKeyEvent *event)
{
    // Esc brings back a box's stored value and nothing more: closing is the
    // exit button's and the close box's.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFornecedorForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int shift = width() - DesignWidth;
    ui->SalvarBtn->move(694 + shift, ui->SalvarBtn->y());
    ui->ExitBtn->move(730 + shift, ui->ExitBtn->y());
}
