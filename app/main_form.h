#pragma once
#include "app/items_grid.h"
#include "app/open_file_mark.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/rules/pricing.h"
#include "proposal/rules/proposal_check.h"
#include "proposal/tables/table_pair.h"
#include "supplier/fornecedor_form.h"
#include "widgets/window_place.h"

#include <QMainWindow>

#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;

namespace Ui {
class TMainForm;
}

// Where the main window keeps its files; tests point it at a folder of their own.
struct MainFormEnvironment
{
    QString mappingDir;   // the two mapping documents
    QString layoutDir;    // dbgrid.cfg, grids.ini
    QString settingsPath; // <executable base name>.ini
    // The supplier's data kept by "Guardar como padrão"; none kept when empty.
    QString supplierDefaultsPath;
    // Where windows mark the proposal files they hold open; none marked when empty.
    QString openFilesFolder;

    // A program run from its own folder: mapping documents and layout files there.
    MainFormEnvironment(const QString &executableDir, QString settings)
        : mappingDir(executableDir), layoutDir(executableDir), settingsPath(std::move(settings))
    {
    }
    MainFormEnvironment(QString mapping, QString layout, QString settings)
        : mappingDir(std::move(mapping)), layoutDir(std::move(layout)),
          settingsPath(std::move(settings))
    {
    }
    // The running program's (widgets/program_files.h).
    static MainFormEnvironment standard();
};

// The program's only main window.
class TMainForm : public QMainWindow, public SupplierHost
{
    Q_OBJECT
public:
    explicit TMainForm(MainFormEnvironment env = MainFormEnvironment::standard(),
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    orcavix::TablePair &tables() { return m_pair; }
    orcavix::TablePair &supplierTables() override { return m_pair; }
    QString supplierDefaultsFile() const override { return m_env.supplierDefaultsPath; }
    const windowplace::Store *windowPlaces() const override { return &m_places; }
    orcavix::Table &cdsLicitacao() { return m_pair.header(); }
    orcavix::Table &cdsItens() { return m_pair.items(); }
    ItemsModel *itemsModel() const { return m_model; }
    ItemsGrid *itemsGrid() const;
    const MainFormEnvironment &environment() const { return m_env; }

    orcavix::XMLTransformProvider XMLTransformProvider;
    QString GridConfigFile;
    bool BrandRequested = false;

    // Loads the file named in PropostaEdit.
    void LoadProposal();
    // Puts `path` into the path box and loads it, as choosing it with "..." does
    // (the file named on the command line).
    void openProposalFile(const QString &path);
    // Offers saving and printing only when CNPJCPF and Microempresa are filled.
    void UpdateActionButtons() override;
    void ApplyValueMode();
    void ApplyDecimalPlaces();
    // Posts the proposal record when it is being edited and applies every
    // pending change; a reconcile failure is shown and counts as done.
    // False (after showing the error) when the save stopped.
    bool SaveSequence() override;
    // "As Alterações não foram Salvas, Deseja Salvar?" (Yes, No, Cancelar)
    // when changes are pending; false when the action that asked must not go
    // on: the answer was Cancelar or the save failed.
    bool OfferToSavePending();

    int decimalChoice() const;
    int valueChoice() const;
    void setDecimalChoice(int index);
    void setValueChoice(int index);

    // The path of "grids.ini" in the layout folder.
    QString gridsIniPath() const;

public slots:
    void BuscaBtnClick();
    // Enter in the path box loads the path typed there, as "..." would.
    void PropostaEditReturnPressed();
    void SalveBtnClick();
    // Opens "Dados do Fornecedor" modally; it is destroyed when it closes.
    void FornecedorBtnClick();
    // Offers to save, then shows a print preview window of its own modally.
    void ImprimirbtnClick();
    // "Exportar planilha...": the items into a CSV file.
    void ExportarPlanilhaClick();
    // "Importar planilha...": prices and brands from a CSV file, applied as
    // pending changes once the preview is confirmed.
    void ImportarPlanilhaClick();
    // "Conferir proposta" (F7): what an officer would reject or question;
    // a chosen line is shown in the grid or the supplier window.
    void ConferirBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // FormClose: widths remembered, pending work offered for saving.
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpControls();
    void setUpChoiceGroups();
    void setUpProposalCommands();
    void attachTableHooks();
    void connectControls();
    void FormCreate();

    // The tables' hooks.
    static std::string cdsItensDescProdGetText(const orcavix::Value &value);
    [[noreturn]] static void cdsLicitacaoReconcileError(const std::string &message);
    [[noreturn]] static void cdsItensReconcileError(const std::string &message);
    void cdsLicitacaoAfterScroll();
    void cdsLicitacaoDataChange(orcavix::TableEvent);
    orcavix::ValueMode valueMode() const;

    void refreshHeaderFields();
    void refreshTotals();
    void placeTotals(const QString &quantity, const QString &total);
    // The grid's per-row brand rule: the brand column follows the current row.
    void applyRowBrandRule();
    void placeImageButtons();
    void placeHeaderFields();
    void placeCommandButtons();
    // When a copy of `path` was kept by an in-place save that never ended,
    // asks whether to put it back into the file before it is loaded.
    void offerKeptCopy(const std::string &path);
    // Offers to save pending work, then loads the path box; withdrawn, the
    // box gets `pathBefore` back.
    void loadPathBox(const QString &pathBefore);
    // Holds the loaded file as open here, saying so when another window
    // of the program holds it too.
    void markOpenFile(const std::string &path);
    // True while the loaded file holds no proposal record.
    bool hasNoProposal() const;
    // The CPF/CNPJ check digits of a filled CNPJCPF; false after saying
    // "CPF inválido" or "CNPJ inválido".
    bool taxIdAccepted();
    // True while a loaded proposal record is shown: the sheet and check
    // commands are offered.
    bool hasProposal() const;
    void updateProposalCommands();
    // The CNPJCPF mask by the record's person type.
    void applyCnpjCpfMask();
    // When the loaded record has no supplier data and some is kept, offers
    // once to fill it in.
    void offerSupplierDefaults();
    // Opens "Dados do Fornecedor", the box of `field` focused when given.
    void openSupplierWindow(const std::string &field);
    // Lists findings in their dialog and goes where the chosen one points.
    void showFindings(const std::vector<orcavix::Finding> &findings);
    void goToFinding(const orcavix::Finding &finding);
    // Before printing: true when nothing is found or the user prints anyway.
    bool printDespiteFindings();
    // What a read off the window's thread gave.
    struct ReadOutcome
    {
        std::optional<orcavix::ProposalContent> data;
        std::optional<std::string> error;
        bool stopped = false; // cancelled, or the window was closed
    };
    // Reads the proposal with `reader` on a worker thread while the window
    // paints and answers, input to it held off; a read that takes longer
    // than half a second shows its progress, with Cancelar.
    ReadOutcome readOffThread(const orcavix::XMLTransformProvider &reader);
    // Widens the Item column to the widest item number loaded.
    void fitItemColumn();
    // Runs a step; an error it raises is shown in the standard error box.
    // False when it failed.
    bool showingErrors(const std::function<void()> &step);

    MainFormEnvironment m_env;
    // The three windows' places, kept in the settings file.
    windowplace::Store m_places;
    std::unique_ptr<Ui::TMainForm> ui;
    orcavix::TablePair m_pair;
    // The prices as the file was loaded: the check compares with them after
    // saves too.
    orcavix::LoadedPrices m_loadedPrices;
    ItemsModel *m_model = nullptr;
    QButtonGroup *m_decimais = nullptr;
    QButtonGroup *m_valor = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_importAction = nullptr;
    QAction *m_checkAction = nullptr;
    int m_headerObserver = 0;
    // The read under way, if any.
    orcavix::ReadProgress *m_loadProgress = nullptr;
    bool m_closeAfterLoad = false;
    // The path box as it was for the proposal shown.
    QString m_loadedBoxText;
    // Designed places of QtdeTotalLabel, DBText1, ValorTotalLabel, DBText2.
    std::array<QRect, 4> m_totalsDesign;
    // Designed places of the choice groups, the warning and the header's controls.
    std::array<QRect, 2> m_choicesDesign;
    QRect m_alertDesign;
    std::vector<std::pair<QWidget *, QRect>> m_headerDesign;
    // The loaded file, as held open by this window.
    OpenFileMark m_openMark{m_env.openFilesFolder};
};
