#include "app/main_form.h"

#include "app/grid_layout.h"
#include "app/help_window.h"
#include "app/import_preview_dialog.h"
#include "app/main_rules.h"
#include "app/pending_changes.h"
#include "app/proposal_check_dialog.h"
#include "app/sheet_files.h"
#include "app/whole_numbers.h"
#include "desktop/desktop_locale.h"
#include "desktop/program_files.h"
#include "desktop/settings_file.h"
#include "desktop/stored_text.h"
#include "desktop/supplier_defaults.h"
#include "printing/relatorio_form.h"
#include "proposal/base/error.h"
#include "proposal/files/file_saving.h"
#include "proposal/rules/brand_rule.h"
#include "proposal/rules/pricing.h"
#include "proposal/rules/supplier_profile.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/sheets/price_workbook.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/display_formats.h"
#include "report/proposta_report.h"
#include "ui_main_form.h"
#include "widgets/accessible_fields.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <new>
#include <thread>
#include <utility>

using namespace orcavix;

namespace {

// Design client width: the image buttons keep their distance to the right edge.
constexpr int DesignWidth = 905;
// Below this width the designed bottom row would put the warning over the
// sheet buttons: the narrow arrangement takes over.
constexpr int NarrowWidth = 836;
// The image buttons: their side, designed and narrow, their distance to the
// right edge and the line their bottoms sit on.
constexpr int PictureSide = 64;
constexpr int NarrowPictureSide = 48;
constexpr int SmallestPictureSide = 36;
constexpr int PictureMargin = 9;
constexpr int PictureBottom = 80;
// Between the two choice groups.
constexpr int ChoiceGap = 13;
// The sheet and check buttons' width, and the least they narrow to.
constexpr int CommandButtonWidth = 150;
constexpr int CommandButtonMinWidth = 90;
// From "Informar Valor" to the sheet and check buttons.
constexpr int CommandButtonGap = 14;
// A load shows its progress once it has taken this long, updated this often.
constexpr int LoadProgressDelayMs = 500;
constexpr int LoadProgressTickMs = 100;
constexpr int LoadProgressMaxWidth = 600;
// The Item column never widens past this for a number.
constexpr int MaxFittedWidth = 400;

const std::string LoadFailed = "Não foi possível carregar a proposta: ";

QString loadingText(int percent)
{
    return QStringLiteral("Carregando a proposta... %1 %").arg(percent);
}

// Holds off the user's keys, clicks, wheel, context menus and shortcuts
// aimed at one window while it lives, without greying anything (a short load
// would flicker); other windows, such as the progress window, get theirs.
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (!inWindow(watched))
            return false;
        // An accepted override keeps the key from any shortcut.
        event->accept();
        return true;
    }

private:
    // Whether the object is, or belongs to a widget of, the window.
    bool inWindow(QObject *o) const
    {
        for (; o; o = o->parent())
            if (o->isWidgetType())
                return static_cast<QWidget *>(o)->window() == m_window;
        return false;
    }

    QWidget *m_window;
};

} // namespace

MainFormEnvironment MainFormEnvironment::standard()
{
    MainFormEnvironment env(programfiles::standardMappingDirectory(),
                            programfiles::standardLayoutDirectory(), SettingsFile::defaultPath());
    env.supplierDefaultsPath = ::supplierDefaultsPath();
    env.openFilesFolder = OpenFileMark::standardFolder();
    return env;
}

TMainForm::TMainForm(MainFormEnvironment env, QWidget *parent)
    : QMainWindow(parent), m_env(std::move(env)),
      // A settings file that cannot be written is said once, not at every
      // window that closes.
      m_places(windowPlaceStore(m_env.settingsPath,
                                [this, said = false](const std::string &why) mutable {
                                    if (!std::exchange(said, true))
                                        dialogs::showError(this, why);
                                })),
      ui(std::make_unique<Ui::TMainForm>())
{
    // Before any box exists: a screen reader may ask for one as it is made.
    accessiblefields::install();
    ui->setupUi(this);
    setUpControls();
    desktoplocale::applyTo(m_pair);
    m_model = new ItemsModel(m_pair, this);
    ui->ItensGrid->setItemsModel(m_model);
    attachTableHooks();
    connectControls();
    FormCreate();
    windowplace::open(*this, &m_places, QStringLiteral("JanelaPrincipal"));
}

void TMainForm::setUpControls()
{
    setWindowIcon(icons::application());
    ui->SalveBtn->setIcon(icons::save());
    ui->Imprimirbtn->setIcon(icons::print());
    ui->FornecedorBtn->setIcon(icons::supplier());
    ui->ExitBtn->setIcon(icons::exit());
    ui->QtdeTotalLabel->setVisible(false);
    ui->ValorTotalLabel->setVisible(false);
    ui->lblAlerta->setVisible(false);
    ui->SalveBtn->setVisible(false);
    ui->Imprimirbtn->setVisible(false);
    ui->FornecedorBtn->setVisible(false);
    ui->Panel2->installEventFilter(this);
    // The navy totals sit on the designed button face, whatever the
    // desktop's palette.
    for (QLabel *total : {ui->DBText1, ui->DBText2}) {
        QPalette p = total->palette();
        p.setColor(QPalette::Window, QColor(240, 240, 240));
        total->setPalette(p);
        total->setAutoFillBackground(true);
    }
    // A screen reader reads each total with its caption.
    ui->QtdeTotalLabel->setBuddy(ui->DBText1);
    ui->ValorTotalLabel->setBuddy(ui->DBText2);
    m_totalsDesign = {ui->QtdeTotalLabel->geometry(), ui->DBText1->geometry(),
                      ui->ValorTotalLabel->geometry(), ui->DBText2->geometry()};
    m_choicesDesign = {ui->rdgDecimais->geometry(), ui->rdgValor->geometry()};
    m_alertDesign = ui->lblAlerta->geometry();
    for (QWidget *w : ui->Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_headerDesign.push_back({w, w->geometry()});
    ui->Panel1->installEventFilter(this);

    // Keyboard shortcuts, shown in the hints. A button's shortcut acts only
    // while the button is offered. The picture buttons have no caption to
    // underline a letter in, so their Alt key is a window shortcut, named in
    // the hint and the accessible description.
    struct ButtonKeys
    {
        QAbstractButton *button;
        QKeySequence shortcut;
        QKeySequence alt;
    };
    const ButtonKeys shortcuts[] = {
        {ui->BuscaBtn, QKeySequence::Open, {}},
        {ui->SalveBtn, QKeySequence::Save, QKeySequence(Qt::ALT | Qt::Key_S)},
        {ui->Imprimirbtn, QKeySequence::Print, QKeySequence(Qt::ALT | Qt::Key_I)},
        {ui->FornecedorBtn, {}, QKeySequence(Qt::ALT | Qt::Key_F)},
        {ui->ExitBtn, {}, QKeySequence(Qt::ALT | Qt::Key_R)}};
    for (const auto &[button, keys, alt] : shortcuts) {
        QStringList named;
        if (!keys.isEmpty()) {
            button->setShortcut(keys);
            named << keys.toString(QKeySequence::NativeText);
        }
        if (!alt.isEmpty()) {
            QAbstractButton *target = button;
            connect(new QShortcut(alt, this), &QShortcut::activated, this, [this, target] {
                if (target->isVisibleTo(this) && target->isEnabled())
                    target->click();
            });
            named << alt.toString(QKeySequence::NativeText);
        }
        const QString list = named.join(QStringLiteral(", "));
        button->setToolTip(button->toolTip() + QStringLiteral(" (%1)").arg(list));
        button->setAccessibleDescription(QStringLiteral("Atalho: %1").arg(list));
    }
    ui->ConferirBtn->setAccessibleDescription(QStringLiteral("Atalho: F7, Alt+C"));
    setUpChoiceGroups();
    setUpProposalCommands();
}

void TMainForm::setUpChoiceGroups()
{
    m_decimais = new QButtonGroup(this);
    m_decimais->addButton(ui->rdgDecimais0, 0);
    m_decimais->addButton(ui->rdgDecimais1, 1);
    m_decimais->addButton(ui->rdgDecimais2, 2);
    m_valor = new QButtonGroup(this);
    m_valor->addButton(ui->rdgValor0, 0);
    m_valor->addButton(ui->rdgValor1, 1);
}

void TMainForm::setUpProposalCommands()
{
    // The sheet and check commands: buttons in the bottom panel's free space
    // (taking no focus, so the designed Tab order stays), the same commands
    // in the grid's context menu (Menu key, Shift+F10), and F7 anywhere in
    // the window. Offered once a proposal is loaded.
    m_exportAction = new QAction(QStringLiteral("&Exportar planilha..."), this);
    m_importAction = new QAction(QStringLiteral("&Importar planilha..."), this);
    m_checkAction = new QAction(QStringLiteral("&Conferir proposta"), this);
    m_checkAction->setShortcut(Qt::Key_F7);
    m_checkAction->setShortcutVisibleInContextMenu(true);
    addAction(m_checkAction);
    auto *sheetMenu = new QMenu(ui->PlanilhaBtn);
    sheetMenu->addActions({m_exportAction, m_importAction});
    ui->PlanilhaBtn->setMenu(sheetMenu);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    ui->ItensGrid->addActions({m_exportAction, m_importAction, separator, m_checkAction});
    ui->ItensGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    updateProposalCommands();
}

void TMainForm::attachTableHooks()
{
    cdsLicitacao().afterScroll = std::bind_front(&TMainForm::cdsLicitacaoAfterScroll, this);
    cdsLicitacao().onReconcileError = &TMainForm::cdsLicitacaoReconcileError;
    cdsItens().onReconcileError = &TMainForm::cdsItensReconcileError;
    attachPricingRules(m_pair, std::bind_front(&TMainForm::valueMode, this));
    cdsItens().props(fields::DescProd).onGetText = &TMainForm::cdsItensDescProdGetText;
    m_headerObserver =
        cdsLicitacao().addObserver(std::bind_front(&TMainForm::cdsLicitacaoDataChange, this));
    connect(m_model, &ItemsModel::rowsPostedOrDeleted, this, &TMainForm::refreshTotals);
    connect(m_model, &ItemsModel::currentRowChanged, this, &TMainForm::applyRowBrandRule);
}

void TMainForm::connectControls()
{
    connect(ui->BuscaBtn, &QPushButton::clicked, this, &TMainForm::BuscaBtnClick);
    connect(ui->PropostaEdit, &QLineEdit::returnPressed, this,
            &TMainForm::PropostaEditReturnPressed);
    connect(ui->ExitBtn, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->SalveBtn, &QToolButton::clicked, this, &TMainForm::SalveBtnClick);
    connect(ui->FornecedorBtn, &QToolButton::clicked, this, &TMainForm::FornecedorBtnClick);
    connect(ui->Imprimirbtn, &QToolButton::clicked, this, &TMainForm::ImprimirbtnClick);
    // F1 is the user guide; "Sobre o Orcavix" is a button of the guide.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            [this] { HelpWindow::showFor(this); });
    connect(m_decimais, &QButtonGroup::idClicked, this, &TMainForm::ApplyDecimalPlaces);
    connect(m_valor, &QButtonGroup::idClicked, this, &TMainForm::ApplyValueMode);
    connect(m_exportAction, &QAction::triggered, this, &TMainForm::ExportarPlanilhaClick);
    connect(m_importAction, &QAction::triggered, this, &TMainForm::ImportarPlanilhaClick);
    connect(m_checkAction, &QAction::triggered, this, &TMainForm::ConferirBtnClick);
    connect(ui->ConferirBtn, &QPushButton::clicked, m_checkAction, &QAction::trigger);
}

// ---------------------------------------------------------------- table hooks

std::string TMainForm::cdsItensDescProdGetText(const Value &value)
{
    // The grid shows the description's whole text.
    return value.kind() == Value::Kind::Bytes ? value.asBytes() : std::string();
}

void TMainForm::cdsLicitacaoReconcileError(const std::string &message)
{
    // Raised, so the save shows it in the standard error box.
    throw Error(message);
}

void TMainForm::cdsItensReconcileError(const std::string &message)
{
    cdsLicitacaoReconcileError(message);
}

void TMainForm::cdsLicitacaoDataChange(TableEvent)
{
    refreshHeaderFields();
}

ValueMode TMainForm::valueMode() const
{
    return static_cast<ValueMode>(valueChoice());
}

TMainForm::~TMainForm()
{
    cdsLicitacao().removeObserver(m_headerObserver);
    // The model observes the tables, which go before the window's children.
    ui->ItensGrid->setModel(nullptr);
    delete m_model;
}

ItemsGrid *TMainForm::itemsGrid() const
{
    return ui->ItensGrid;
}

void TMainForm::FormCreate()
{
    // A failing step stops the later ones; the window opens all the same.
    try {
        XMLTransformProvider::ensureMappingDocuments(
            QDir::toNativeSeparators(m_env.mappingDir).toStdString());
        // Settings that cannot be read are said, and the first choices taken.
        ProposalSettings s;
        showingErrors([&] { s = SettingsFile(m_env.settingsPath).read(); });
        setDecimalChoice(clampChoice(s.decimais, 3));
        setValueChoice(clampChoice(s.tipoValor, 2));
        ApplyDecimalPlaces();
        ApplyValueMode();
        GridConfigFile = QDir(m_env.layoutDir).filePath(QStringLiteral("dbgrid.cfg"));
        // The saved layout brings back the order, colours and visibility;
        // the widths of "grids.ini" go on top.
        if (QFile::exists(GridConfigFile)) {
            m_model->setColumns(gridlayout::loadColumns(GridConfigFile));
            // The typed price follows the value-entry mode, whatever mode
            // the layout was saved under.
            ApplyValueMode();
            ui->ItensGrid->applyColumnLayout();
        }
        QVector<GridColumn> columns = m_model->columns();
        try {
            gridlayout::loadWidths(gridsIniPath(), columns);
        } catch (const Error &) {
            // The widths read before the faulty one stay applied.
            m_model->setColumns(columns);
            ui->ItensGrid->applyColumnLayout();
            throw;
        }
        m_model->setColumns(columns);
        ui->ItensGrid->applyColumnLayout();
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
    }
}

// ---------------------------------------------------------------- choices

int TMainForm::decimalChoice() const
{
    return m_decimais->checkedId();
}

int TMainForm::valueChoice() const
{
    return m_valor->checkedId();
}

namespace {
void setChoice(QButtonGroup *group, int index)
{
    if (index < 0) {
        // No entry chosen: an exclusive group cannot uncheck by itself.
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
        return;
    }
    if (QAbstractButton *b = group->button(index))
        b->setChecked(true);
}
} // namespace

void TMainForm::setDecimalChoice(int index)
{
    setChoice(m_decimais, index);
}

void TMainForm::setValueChoice(int index)
{
    setChoice(m_valor, index);
}

void TMainForm::ApplyValueMode()
{
    // The typed price is Valor in "Unitário" and ValorTotal otherwise,
    // wherever the user has moved their columns.
    const bool unit = valueChoice() == 0;
    m_model->setEditable(fields::Valor, unit);
    m_model->setEditable(fields::ValorTotal, !unit);
}

void TMainForm::ApplyDecimalPlaces()
{
    const char *format = formats::priceFor(decimalChoice());
    cdsItens().props(fields::Valor).displayFormat = format;
    cdsItens().props(fields::ValorTotal).displayFormat = format;
    m_model->columnsChanged();
}

void TMainForm::applyRowBrandRule()
{
    if (cdsItens().isActive())
        m_model->setEditable(fields::Marca, currentItemAsksForBrand(cdsItens()));
}

// ---------------------------------------------------------------- loading

void TMainForm::BuscaBtnClick()
{
    dialogs::FileRequest request;
    request.title = QStringLiteral("Arquivo XML de Proposta");
    request.filter = QStringLiteral("Arquivos XML (*.xml)");
    request.directory = QFileInfo(ui->PropostaEdit->text()).absolutePath();
    const QString before = ui->PropostaEdit->text();
    const QString chosen = dialogs::provider().openFile(this, request);
    if (!chosen.isEmpty())
        ui->PropostaEdit->setText(QDir::toNativeSeparators(chosen));
    if (ui->PropostaEdit->text().isEmpty())
        return;
    loadPathBox(before);
}

void TMainForm::openProposalFile(const QString &path)
{
    const QString before = ui->PropostaEdit->text();
    ui->PropostaEdit->setText(QDir::toNativeSeparators(path));
    loadPathBox(before);
}

void TMainForm::PropostaEditReturnPressed()
{
    if (!ui->PropostaEdit->text().isEmpty())
        loadPathBox(ui->PropostaEdit->text());
}

void TMainForm::loadPathBox(const QString &pathBefore)
{
    // Loading replaces the tables: pending work is offered for saving first;
    // withdrawn, the window stays as it was.
    if (!OfferToSavePending()) {
        ui->PropostaEdit->setText(pathBefore);
        return;
    }
    LoadProposal();
}

bool TMainForm::OfferToSavePending()
{
    if (!m_pair.isOpen() || !m_pair.hasPendingChanges())
        return true;
    switch (dialogs::askYesNoCancel(
        this, QStringLiteral("As Alterações não foram Salvas, Deseja Salvar?"))) {
    case dialogs::Button::Yes:
        return SaveSequence();
    case dialogs::Button::No:
        return true;
    default:
        return false;
    }
}

bool TMainForm::SaveSequence()
{
    // A file without a proposal was picked by mistake: it is never replaced.
    if (hasNoProposal())
        return true;
    try {
        if (cdsLicitacao().isEditing())
            cdsLicitacao().post();
        if (!taxIdAccepted())
            return false;
        SaveResult result;
        {
            const dialogs::BusyCursor busy;
            result = XMLTransformProvider.applyUpdates(m_pair);
        }
        // What failed stays pending: the box says which records and what
        // the supplier's changes were, so they can be made again.
        if (result.reconcileError)
            dialogs::showError(this, errorBoxText(*result.reconcileError) +
                                         "\n\nOutro programa alterou o arquivo depois que ele "
                                         "foi aberto. Estas alterações não foram gravadas e "
                                         "continuam pendentes:\n" +
                                         describePendingChanges(m_pair));
        return true;
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
        return false;
    }
}

void TMainForm::offerKeptCopy(const std::string &path)
{
    std::vector<KeptCopy> copies;
    try {
        copies = keptCopiesOf(path);
    } catch (const Error &) {
        return; // a state folder that cannot be read holds nothing to offer
    }
    if (copies.empty() ||
        !dialogs::confirm(this, QString::fromStdString(keptCopyNotice(copies.front())) +
                                    QStringLiteral(". Abrir a cópia?")))
        return;
    // What the file holds now is kept as a copy in turn.
    showingErrors([&] {
        const dialogs::BusyCursor busy;
        restoreKeptProposal(copies.front());
    });
}

void TMainForm::LoadProposal()
{
    // One load at a time: the window ignores commands while it reads.
    if (m_loadProgress)
        return;
    const QString boxText = ui->PropostaEdit->text();
    const std::string path = programfiles::corePath(boxText);
    offerKeptCopy(path);
    orcavix::XMLTransformProvider reader = XMLTransformProvider;
    reader.configure(programfiles::corePath(QDir::toNativeSeparators(m_env.mappingDir)), path);
    ReadOutcome read;
    {
        const dialogs::BusyCursor busy;
        read = readOffThread(reader);
    }
    if (m_closeAfterLoad) {
        // Closed while reading: the window goes as it was before the load.
        m_closeAfterLoad = false;
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (read.stopped) {
        // Cancelled: the proposal shown before stays, under its own name.
        if (m_pair.isOpen())
            ui->PropostaEdit->setText(m_loadedBoxText);
        return;
    }
    XMLTransformProvider = reader;
    m_loadedBoxText = boxText;
    try {
        const dialogs::BusyCursor busy;
        m_pair.close();
        if (read.error)
            throw Error(*read.error);
        m_pair.open(std::move(*read.data));
        m_loadedPrices = LoadedPrices(m_pair);
    } catch (const Error &e) {
        m_openMark.release();
        dialogs::showError(this, e.what());
        updateProposalCommands();
        return;
    }
    markOpenFile(path);
    if (cdsLicitacao().recordCount() > 0 && !cdsLicitacao().isNull(fields::Entidade)) {
        ui->QtdeTotalLabel->setVisible(true);
        ui->ValorTotalLabel->setVisible(true);
        ui->FornecedorBtn->setVisible(true);
    }
    applyCnpjCpfMask();

    BrandRequested = anyItemAsksForBrand(cdsItens());
    m_model->setVisible(fields::Marca, BrandRequested);
    ui->ItensGrid->applyColumnLayout();
    fitItemColumn();
    applyRowBrandRule();
    refreshTotals();
    UpdateActionButtons();
    updateProposalCommands();
    offerSupplierDefaults();
}

void TMainForm::markOpenFile(const std::string &path)
{
    if (m_openMark.hold(QString::fromStdString(path)))
        dialogs::inform(this, QStringLiteral("Este arquivo já está aberto em outra janela do "
                                             "Orcavix; as duas podem gravar, e cada gravação "
                                             "junta as alterações da outra."));
}

TMainForm::ReadOutcome TMainForm::readOffThread(const orcavix::XMLTransformProvider &reader)
{
    ReadProgress progress;
    ReadOutcome outcome;
    // The window keeps painting and answering while the file is read; what
    // would change the tables or start other work is held off meanwhile.
    m_loadProgress = &progress;
    InputBlocker blocker(this);
    // A short read shows nothing; a long one its progress, which can be
    // cancelled.
    std::unique_ptr<QProgressDialog> dialog;
    QElapsedTimer clock;
    clock.start();
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (clock.elapsed() < LoadProgressDelayMs || progress.stopRequested())
            return;
        const int percent = progress.percent();
        if (!dialog) {
            dialog = std::make_unique<QProgressDialog>(loadingText(percent),
                                                       QStringLiteral("Cancelar"), 0, 100, this);
            dialog->setWindowTitle(windowTitle());
            // The percentage is in the text already; the title shows whole.
            auto *bar = new QProgressBar;
            bar->setTextVisible(false);
            dialog->setBar(bar);
            dialog->setMinimumWidth(
                std::min(dialog->fontMetrics().horizontalAdvance(windowTitle()) + 200,
                         LoadProgressMaxWidth));
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            connect(dialog.get(), &QProgressDialog::canceled, this,
                    [&progress] { progress.requestStop(); });
            dialog->show();
        }
        dialog->setLabelText(loadingText(percent));
        dialog->setValue(percent);
    });
    ticker.start(LoadProgressTickMs);

    QEventLoop loop;
    std::thread worker([&] {
        try {
            outcome.data = reader.read(&progress);
        } catch (const Error &e) {
            outcome.error = e.what();
        } catch (const std::bad_alloc &) {
            outcome.error = LoadFailed + systemReason(ENOMEM);
        } catch (const std::exception &) {
            outcome.error = LoadFailed + "erro inesperado do programa";
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    ticker.stop();
    // The keyboard comes back to the window from the progress window.
    if (dialog && dialog->isActiveWindow()) {
        dialog->hide();
        activateWindow();
    }
    m_loadProgress = nullptr;
    outcome.stopped = progress.stopRequested();
    return outcome;
}

void TMainForm::fitItemColumn()
{
    // Every item number shows whole: the Item column widens to the widest
    // one; a width the layout gives that is wide enough stays.
    const int position = m_model->positionOf(fields::Item);
    const Table &items = cdsItens();
    if (position < 0 || !m_model->columns()[position].visible || !items.isActive())
        return;
    const int field = items.itemFields().item;
    int widestRow = -1;
    size_t widest = 0;
    for (int row = 0; row < items.recordCount(); ++row)
        if (const size_t length = items.displayTextAt(row, field).size(); length > widest) {
            widest = length;
            widestRow = row;
        }
    if (widestRow < 0)
        return;
    const QModelIndex index = m_model->index(widestRow, position);
    for (int width = m_model->columns()[position].width;
         ui->ItensGrid->shownText(index) == wholenumbers::overflowMark() && width < MaxFittedWidth;
         width += 2) {
        m_model->column(position).width = width + 2;
        ui->ItensGrid->setColumnWidth(position, width + 2);
    }
}

void TMainForm::applyCnpjCpfMask()
{
    cdsLicitacao().props(fields::CNPJCPF).editMask = masks::cnpjCpfFor(
        cdsLicitacao().recordCount() > 0 ? cdsLicitacao().asString(fields::Tipo) : std::string());
}

bool TMainForm::hasProposal() const
{
    return m_pair.isOpen() && m_pair.header().recordCount() > 0;
}

void TMainForm::updateProposalCommands()
{
    const bool offered = hasProposal();
    placeCommandButtons();
    for (QAction *a : {m_exportAction, m_importAction, m_checkAction})
        a->setEnabled(offered);
}

void TMainForm::offerSupplierDefaults()
{
    // Asked once per load, only for a proposal nobody has filled in yet.
    if (!hasProposal() || !supplierFieldsEmpty(cdsLicitacao()))
        return;
    // Kept data that cannot be read is said; the proposal stays as it is.
    std::optional<SupplierProfile> kept;
    if (!showingErrors([&] { kept = loadSupplierDefaults(m_env.supplierDefaultsPath); }))
        return;
    if (!kept || !dialogs::confirm(this, QStringLiteral("Preencher com os dados do fornecedor "
                                                        "guardados?")))
        return;
    // Ordinary pending changes: nothing is written until a save.
    showingErrors([&] { fillSupplierFields(cdsLicitacao(), *kept); });
    applyCnpjCpfMask();
    refreshHeaderFields();
    UpdateActionButtons();
}

void TMainForm::cdsLicitacaoAfterScroll()
{
    UpdateActionButtons();
}

void TMainForm::UpdateActionButtons()
{
    const ActionButtons b = actionButtonsFor(cdsLicitacao().asString(fields::CNPJCPF),
                                             cdsLicitacao().asString(fields::Microempresa));
    ui->SalveBtn->setVisible(b.save);
    ui->Imprimirbtn->setVisible(b.print);
    // A file without a proposal says so where the supplier warning stands.
    const QString alert = hasNoProposal()
                              ? QStringLiteral("Este arquivo não contém nenhuma proposta")
                              : QStringLiteral("Cadastra dados do Fornecedor ->");
    if (ui->lblAlerta->text() != alert) {
        ui->lblAlerta->setText(alert);
        placeImageButtons();
    }
    ui->lblAlerta->setVisible(b.alert);
    placeCommandButtons();
}

bool TMainForm::taxIdAccepted()
{
    // The supplier window checks the digits, but the record can be saved
    // from here after that window was closed by its close box.
    if (cdsLicitacao().recordCount() == 0)
        return true;
    const std::string problem = taxIdProblem(cdsLicitacao().asString(fields::Tipo),
                                             cdsLicitacao().asString(fields::CNPJCPF));
    if (problem.empty())
        return true;
    dialogs::attention(this, QString::fromStdString(problem));
    return false;
}

bool TMainForm::hasNoProposal() const
{
    return m_pair.isOpen() && m_pair.header().recordCount() == 0;
}

void TMainForm::refreshHeaderFields()
{
    Table &h = cdsLicitacao();
    const bool has = h.isActive() && h.recordCount() > 0;
    auto text = [&](const char *field) {
        return has && h.fieldIndex(field) >= 0 ? storedtext::toQString(h.displayText(field))
                                               : QString();
    };
    ui->DBEdit1->setText(text(fields::Entidade));
    ui->DBEdit2->setText(text(fields::NumeroEdital));
    ui->DBEdit3->setText(text(fields::Modalidade));
    ui->DBEdit4->setText(text(fields::ValidadeProposta));
    ui->DBEdit5->setText(text(fields::PrazoProposta));
    ui->DBEdit6->setText(text(fields::PrazoEntrega));
    for (QLineEdit *e :
         {ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->DBEdit4, ui->DBEdit5, ui->DBEdit6})
        e->setCursorPosition(0);
    refreshTotals();
}

void TMainForm::refreshTotals()
{
    placeTotals(QString::fromStdString(m_pair.qtdeTotalText()),
                QString::fromStdString(m_pair.totalText()));
}

void TMainForm::placeTotals(const QString &quantity, const QString &total)
{
    // A total wider than its designed box widens it, the row of labels
    // moving left into the free space; one that still does not fit shows the
    // overflow mark and the whole number in its tooltip.
    // A narrow panel moves the row left with the image buttons, never past
    // the panel's left edge.
    const int offset =
        ui->Panel2->width() < NarrowWidth
            ? std::max(ui->Panel2->width() - DesignWidth, ChoiceGap - m_totalsDesign[0].x())
            : 0;
    const QString mark = wholenumbers::overflowMark();
    const std::pair<QString, QString> tries[] = {
        {quantity, total}, {quantity, mark}, {mark, total}, {mark, mark}};
    for (const auto &[q, t] : tries) {
        const QFontMetrics qm = ui->DBText1->fontMetrics(), tm = ui->DBText2->fontMetrics();
        const int growQ = std::max(0, qm.horizontalAdvance(q) - m_totalsDesign[1].width());
        const int growT = std::max(0, tm.horizontalAdvance(t) - m_totalsDesign[3].width());
        if (m_totalsDesign[0].x() + offset - growQ - growT < 0)
            continue; // the marks always fit their designed boxes
        const int shifts[] = {growQ + growT, growQ + growT, growT, growT};
        QWidget *const labels[] = {ui->QtdeTotalLabel, ui->DBText1, ui->ValorTotalLabel,
                                   ui->DBText2};
        for (int i = 0; i < 4; ++i) {
            const QRect d = m_totalsDesign[i];
            const int grow = i == 1 ? growQ : i == 3 ? growT : 0;
            labels[i]->setGeometry(d.x() + offset - shifts[i], d.y(), d.width() + grow, d.height());
        }
        ui->DBText1->setText(q);
        ui->DBText2->setText(t);
        ui->DBText1->setToolTip(q == quantity ? QString() : quantity);
        ui->DBText2->setToolTip(t == total ? QString() : total);
        // Named by the caption also while empty, and with the whole number
        // where the box shows the overflow mark.
        const auto named = [](const QLabel *caption, const QString &value) {
            const QString c = caption->text().remove(QLatin1Char(':')).trimmed();
            return value.isEmpty() ? c : c + QStringLiteral(": ") + value;
        };
        ui->DBText1->setAccessibleName(named(ui->QtdeTotalLabel, quantity));
        ui->DBText2->setAccessibleName(named(ui->ValorTotalLabel, total));
        return;
    }
}

// ---------------------------------------------------------------- saving and closing

bool TMainForm::showingErrors(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
        return false;
    }
}

QString TMainForm::gridsIniPath() const
{
    return QDir(m_env.layoutDir).filePath(QStringLiteral("grids.ini"));
}

void TMainForm::SalveBtnClick()
{
    // Neither the settings nor the layout file may stand in the way of the
    // prices: a file that cannot be written is reported and the save goes on.
    showingErrors([this] {
        SettingsFile(m_env.settingsPath).write({decimalChoice(), valueChoice()});
    });
    showingErrors([this] { gridlayout::saveColumns(GridConfigFile, m_model->columns()); });
    // Leaving the grid hands over a cell edit in progress (the price hooks run now).
    if (!ui->ItensGrid->commitEdit())
        return;
    ui->PropostaEdit->setFocus();
    // A wrong CPF or CNPJ is said before the question, as the supplier window does.
    if (m_pair.isOpen() && m_pair.hasPendingChanges() && taxIdAccepted() &&
        dialogs::confirm(this, QStringLiteral("Confirma a GRAVAÇÃO?"))) {
        // A failed save leaves the focus in the file name box.
        if (!SaveSequence())
            return;
    }
    ui->ItensGrid->setFocus();
}

void TMainForm::FornecedorBtnClick()
{
    openSupplierWindow({});
}

void TMainForm::openSupplierWindow(const std::string &field)
{
    if (!hasProposal())
        return;
    TFornecedorForm form(*this, this);
    form.focusFieldOnOpen(field);
    form.exec();
}

void TMainForm::ImprimirbtnClick()
{
    // The report reads the file: typed work is handed over and offered for saving.
    if (!ui->ItensGrid->commitEdit())
        return;
    if (!OfferToSavePending())
        return;
    // The warning comes right before the preview, whatever was saved.
    if (!printDespiteFindings())
        return;
    const TableCurrentProposal current(cdsLicitacao());
    TRelatorioForm form(this);
    form.ProposalFile = ui->PropostaEdit->text();
    form.setMappingDirectory(m_env.mappingDir);
    form.setCurrentProposal(&current);
    form.setBrandRequested([this] { return BrandRequested; });
    form.setWindowPlaces(&m_places);
    form.exec();
}

// ---------------------------------------------------------------- sheet and check

void TMainForm::ExportarPlanilhaClick()
{
    if (!hasProposal() || !ui->ItensGrid->commitEdit())
        return;
    dialogs::FileRequest request;
    request.title = QStringLiteral("Exportar planilha");
    request.filter =
        QStringLiteral("Planilhas CSV (*.csv);;Pastas de trabalho para preencher (*.xlsx)");
    request.directory = sheetfiles::suggestedExport(ui->PropostaEdit->text());
    const QString chosen = dialogs::provider().saveFile(this, request);
    if (chosen.isEmpty())
        return;
    const QString path = sheetfiles::withSheetSuffix(chosen);
    // The dialog asked about replacing the name chosen, not the one with ".csv" added.
    if (path != chosen && QFileInfo::exists(path) &&
        !dialogs::confirm(this, QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                                    .arg(QDir::toNativeSeparators(path))))
        return;
    // A workbook leaves free the price the value-entry mode types.
    const bool written = showingErrors([&] {
        const dialogs::BusyCursor busy;
        sheetfiles::write(path, exportedSheet(cdsItens(), valueMode(), path.toStdString()));
    });
    if (!written)
        return;
    const int n = cdsItens().recordCount();
    const QString what =
        n == 1 ? QStringLiteral("1 item exportado") : QStringLiteral("%1 itens exportados").arg(n);
    dialogs::inform(this,
                    QStringLiteral("%1 para \"%2\".").arg(what, QDir::toNativeSeparators(path)));
}

void TMainForm::ImportarPlanilhaClick()
{
    if (!hasProposal() || !ui->ItensGrid->commitEdit())
        return;
    dialogs::FileRequest request;
    request.title = QStringLiteral("Importar planilha");
    request.filter = QStringLiteral("Planilhas (*.csv *.xlsx *.ods);;Planilhas CSV (*.csv);;"
                                    "Pastas de trabalho (*.xlsx *.ods);;Todos os arquivos (*)");
    request.directory = QFileInfo(ui->PropostaEdit->text()).absolutePath();
    const QString path = dialogs::provider().openFile(this, request);
    if (path.isEmpty())
        return;
    std::optional<sheetfiles::ChosenSheet> sheet;
    if (!showingErrors([&] { sheet = sheetfiles::readForImport(this, path); }) || !sheet)
        return;
    // The value-entry mode decides which price the sheet gives, as in typing.
    ImportPlan plan;
    if (!showingErrors([&] {
            const dialogs::BusyCursor busy;
            plan = planPriceImport(cdsItens(), sheet->sheet, valueMode());
        }))
        return;
    ImportPreviewDialog preview(plan, sheet->shownName, this);
    if (preview.exec() != QDialog::Accepted)
        return;
    // Thousands of rows take a moment: each is posted as typing would post it.
    showingErrors([&] {
        const dialogs::BusyCursor busy;
        applyImportPlan(cdsItens(), plan);
    });
    refreshTotals();
    applyRowBrandRule();
    ui->ItensGrid->setFocus();
}

void TMainForm::ConferirBtnClick()
{
    if (!hasProposal() || !ui->ItensGrid->commitEdit())
        return;
    const std::vector<Finding> findings = checkProposal(m_pair, valueMode(), m_loadedPrices);
    if (findings.empty()) {
        dialogs::inform(this, QStringLiteral("A conferência não encontrou problemas na proposta."));
        return;
    }
    showFindings(findings);
}

void TMainForm::showFindings(const std::vector<Finding> &findings)
{
    ProposalCheckDialog dialog(findings, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    goToFinding(findings[*dialog.chosen()]);
}

void TMainForm::goToFinding(const Finding &finding)
{
    if (finding.row < 0) {
        openSupplierWindow(finding.field);
        return;
    }
    if (finding.row >= m_model->rowCount())
        return;
    int position = m_model->positionOf(finding.field.c_str());
    if (position < 0 || ui->ItensGrid->isColumnHidden(position))
        position = m_model->positionOf(fields::Item);
    ui->ItensGrid->setFocus();
    ui->ItensGrid->setCurrentIndex(m_model->index(finding.row, std::max(0, position)));
}

bool TMainForm::printDespiteFindings()
{
    const std::vector<Finding> findings = checkProposal(m_pair, valueMode(), m_loadedPrices);
    if (findings.empty())
        return true;
    // A warning, never a block: one question, with the list a click away.
    dialogs::Message m;
    m.caption = QStringLiteral("Confirme");
    m.text = QStringLiteral("A conferência encontrou %1. Imprimir assim mesmo?")
                 .arg(findings.size() == 1 ? QStringLiteral("1 problema")
                                           : QStringLiteral("%1 problemas").arg(findings.size()));
    m.icon = dialogs::Icon::Warning;
    m.buttons = {dialogs::Button::Yes, dialogs::Button::No, dialogs::Button::Ok};
    m.defaultButton = dialogs::Button::Yes;
    m.buttonTexts[dialogs::Button::Ok] = QStringLiteral("&Ver a lista");
    switch (dialogs::provider().message(this, m)) {
    case dialogs::Button::Yes:
        return true;
    case dialogs::Button::Ok:
        showFindings(findings);
        return false;
    default:
        return false;
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A load under way stops first; the window closes once it has.
    if (m_loadProgress) {
        m_closeAfterLoad = true;
        m_loadProgress->requestStop();
        event->ignore();
        return;
    }
    // The program must always be closable: a widths file that cannot be
    // written is reported and the closing goes on.
    showingErrors([this] { gridlayout::saveWidths(gridsIniPath(), m_model->columns()); });
    // Typed work is never lost silently: a cell edit is handed over, and
    // pending changes are offered for saving.
    if (!ui->ItensGrid->commitEdit()) {
        event->ignore();
        return;
    }
    if (!OfferToSavePending()) {
        event->ignore();
        return;
    }
    // A window never shown has no place of its own to keep.
    if (isVisible())
        windowplace::keep(*this, &m_places, QStringLiteral("JanelaPrincipal"));
    event->accept();
}

// ---------------------------------------------------------------- layout

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Panel2 && event->type() == QEvent::Resize)
        placeImageButtons();
    if (watched == ui->Panel1 && event->type() == QEvent::Resize)
        placeHeaderFields();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::placeImageButtons()
{
    // The image buttons keep their distance to the panel's right edge. A
    // panel too narrow for the designed row (a small or scaled screen) closes
    // up the choices and shrinks the pictures, so that every command, choice
    // and total stays in view.
    const int width = ui->Panel2->width();
    const bool narrow = width < NarrowWidth;
    QRect decimais = m_choicesDesign[0], valor = m_choicesDesign[1];
    if (narrow) {
        decimais.setWidth(std::min(decimais.width(), ui->rdgDecimais->sizeHint().width()));
        valor.moveLeft(decimais.right() + 1 + ChoiceGap);
        valor.setWidth(std::min(valor.width(), ui->rdgValor->sizeHint().width()));
    }
    ui->rdgDecimais->setGeometry(decimais);
    ui->rdgValor->setGeometry(valor);
    int side = PictureSide;
    if (narrow)
        side = valor.right() + 1 + ChoiceGap + 4 * (NarrowPictureSide + 1) + PictureMargin <= width
                   ? NarrowPictureSide
                   : SmallestPictureSide;
    QToolButton *const pictures[] = {ui->SalveBtn, ui->Imprimirbtn, ui->FornecedorBtn, ui->ExitBtn};
    for (int i = 0; i < 4; ++i) {
        const int x = width - PictureMargin - (4 - i) * (side + 1) + 1;
        pictures[i]->setGeometry(std::max(0, x), PictureBottom - side, side, side);
        pictures[i]->setIconSize(QSize(side, side) * 3 / 4);
    }
    // The warning's arrow ends just left of the supplier button, whatever
    // the installed font's width; narrow, it takes two lines.
    QLabel *alert = ui->lblAlerta;
    alert->setWordWrap(narrow);
    if (narrow) {
        // Two lines, or three where that leaves the sheet buttons room, or
        // more where the choices would be covered.
        const QFontMetrics m = alert->fontMetrics();
        const int text = m.horizontalAdvance(alert->text()), pad = m.averageCharWidth() * 4;
        const int beside = ui->FornecedorBtn->x() - 2 - (valor.right() + 6);
        const int room = beside - (CommandButtonGap + CommandButtonMinWidth);
        const int w = std::clamp(room, std::min(text / 3 + pad, beside), text / 2 + pad);
        const int h = std::min(alert->heightForWidth(w), ui->Panel2->height());
        alert->setGeometry(
            0, std::clamp(m_alertDesign.center().y() - h / 2, 0, ui->Panel2->height() - h), w, h);
    } else {
        alert->setGeometry(m_alertDesign);
        alert->adjustSize();
    }
    alert->move(std::max(0, ui->FornecedorBtn->x() - 2 - alert->width()), alert->y());
    placeCommandButtons();
    refreshTotals();
}

void TMainForm::placeHeaderFields()
{
    // Narrower than designed, the header's labels and boxes narrow in
    // proportion, so that none lies beyond the window's edge.
    const int width = ui->Panel1->width();
    for (const auto &[w, design] : m_headerDesign) {
        if (width >= DesignWidth) {
            w->setGeometry(design);
            continue;
        }
        const int left = design.x() * width / DesignWidth;
        const int right = (design.x() + design.width()) * width / DesignWidth;
        w->setGeometry(left, design.y(), right - left, design.height());
    }
    if (width >= DesignWidth)
        return;
    // A caption keeps its designed width where nothing stands beside it.
    for (const auto &[w, design] : m_headerDesign) {
        if (!qobject_cast<QLabel *>(w))
            continue;
        int limit = width;
        for (const auto &[other, otherDesign] : m_headerDesign)
            if (other != w && other->x() > w->x() && other->y() < w->geometry().bottom() &&
                other->geometry().bottom() > w->y())
                limit = std::min(limit, other->x() - 1);
        w->resize(std::max(w->width(), std::min(design.width(), limit - w->x())), w->height());
    }
}

void TMainForm::placeCommandButtons()
{
    // The sheet and check buttons fill the free space between "Informar
    // Valor" and what stands at the right; a narrow window narrows them
    // rather than put them under a designed control. Where even their least
    // width does not fit (a small screen at a large scale) they give way:
    // their commands stay in the grid's menu and on F7. Offered once a
    // proposal is loaded.
    int limit = ui->Panel2->width();
    for (QWidget *w :
         {static_cast<QWidget *>(ui->lblAlerta), static_cast<QWidget *>(ui->SalveBtn),
          static_cast<QWidget *>(ui->Imprimirbtn), static_cast<QWidget *>(ui->FornecedorBtn),
          static_cast<QWidget *>(ui->ExitBtn)})
        if (!w->isHidden())
            limit = std::min(limit, w->x());
    const int left = ui->rdgValor->geometry().right() + CommandButtonGap;
    const int room = limit - 6 - left;
    const int width = std::clamp(room, CommandButtonMinWidth, CommandButtonWidth);
    const bool shown = hasProposal() && room >= CommandButtonMinWidth;
    for (QWidget *b : {ui->PlanilhaBtn, ui->ConferirBtn}) {
        b->setGeometry(left, b->y(), width, b->height());
        b->setVisible(shown);
    }
}
