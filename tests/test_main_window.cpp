// The main window: start-up, loading, the action buttons and the item grid.
#include "app/main_form.h"
#include "app/main_rules.h"
#include "app/program_setup.h"
#include "desktop/fonts.h"
#include "printing/relatorio_form.h"
#include "proposal/base/base64.h"
#include "proposal/base/cp1252.h"
#include "proposal/files/file_saving.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/text_forms.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolTip>
#include <QtTest>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;
using windowsupport::child;
using windowsupport::load;

namespace {

// A folder standing for the executable's, and a settings file of its own.
struct Install : windowsupport::AppFolder
{
    // Writes the bytes as they are into the install folder under the given name and returns the
    // full path. The default name is reused across calls, so a test that must keep an earlier file
    // passes another name, as "b.xml" or "broken.xml" do below.
    QString proposal(const std::string &bytes, const QString &name = "proposta.xml") const
    {
        const QString path = dir.path() + "/" + name;
        testsupport::writeFile(path.toStdString(), bytes);
        return path;
    }
    // Makes the config subfolder first, then writes the text unchanged to settingsPath(). Tests
    // that want no settings file at all skip this call rather than pass an empty text, as the "no
    // file" row of the clamping test does.
    void settings(const QString &text) const
    {
        QDir().mkpath(dir.path() + "/config");
        testsupport::writeFile(settingsPath().toStdString(), text.toStdString());
    }
};

// The alert text expected after loading a file that holds no proposal. It is shared by two tests,
// so both compare against the same wording.
const QString NoProposal = QStringLiteral("Este arquivo não contém nenhuma proposta");

// Builds an item with the given number and quantity and sets informarMarca, which defaults to "F".
// Only an exact "V" on some item makes the window ask for a brand; the loading test shows that a
// lower-case "v" does not.
ItemSpec spec(const std::string &number, const std::string &qtde, const std::string &marca = "F")
{
    ItemSpec i = item(number, qtde);
    i.informarMarca = marca;
    return i;
}

// Turns a proposal with the name "Fornecedor" into a supplier's one by writing Tipo, CNPJCPF and
// Microempresa into the empty elements propostaXml leaves for them.
std::string supplierProposal(const std::vector<ItemSpec> &items, const std::string &tipo,
                             const std::string &cnpj, const std::string &micro)
{
    std::string p = propostaXml(items, "Fornecedor");
    // Replaces only the first "<field></field>" it finds, for example "<Tipo></Tipo>" becomes
    // "<Tipo>J</Tipo>". That element must be present and empty: otherwise find gives npos and
    // std::string::replace throws std::out_of_range.
    auto fill = [&](const std::string &field, const std::string &value) {
        const std::string empty = "<" + field + "></" + field + ">";
        p.replace(p.find(empty), empty.size(), "<" + field + ">" + value + "</" + field + ">");
    };
    fill("Tipo", tipo);
    fill("CNPJCPF", cnpj);
    fill("Microempresa", micro);
    return proposalFile(p);
}

// Types into whatever has the focus, as a user would.
void type(const QString &text)
{
    // Each character goes through toLatin1(), so only Latin-1 text reaches the widget intact;
    // every string typed here is digits, commas, dots, letters or a minus sign. The focus must
    // already be on the target, for example through focusCell(), because a null focus widget gets
    // the keys.
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// One press and release, sent to the widget that has the focus at that moment; the focus can move
// between calls, for example when Return opens or closes a cell editor.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}

// Puts the grid's cursor on (row, position) with the focus in the grid.
void focusCell(TMainForm &f, int row, int position)
{
    // The grid takes the focus first so that the key() and type() calls that follow, which send to
    // the focus widget, reach the grid and the cell at (row, position) rather than whatever had
    // the focus before.
    ItemsGrid *grid = f.itemsGrid();
    grid->setFocus();
    grid->setCurrentIndex(f.itemsModel()->index(row, position));
}

QString cellText(TMainForm &f, int row, int position)
{
    // Reads the model's display text, so it shows the formatted form such as "2,50", not the
    // stored number; tests that need the stored value read it from cdsItens() instead.
    return f.itemsModel()->index(row, position).data().toString();
}

// The tooltip the grid shows when the mouse rests on a cell.
QString cellToolTip(TMainForm &f, int row, int position)
{
    // A tooltip still up from an earlier call would be read as this cell's, so it is hidden and
    // the call waits for it to go; if it stays, the marker string returned fails the comparison
    // instead of a stale text passing it.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(an earlier tooltip stayed)");
    ItemsGrid *grid = f.itemsGrid();
    // The centre of the cell's rectangle is in viewport coordinates; the help event carries that
    // point and its global form, as a real mouse rest would.
    const QPoint at = grid->visualRect(f.itemsModel()->index(row, position)).center();
    QHelpEvent e(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    // The event is delivered synchronously, so the tooltip, if the grid shows one, is visible on
    // return. An empty string means no tooltip, which the Item column gives when its number fits.
    QApplication::sendEvent(grid->viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Whether a label shows its whole text inside the window.
bool showsWhole(QLabel *label)
{
    // A label counts as whole when its contents are at least as wide as the text's advance width
    // and it lies inside its parent horizontally; geometry().right() is x + width - 1, so the
    // strict comparison keeps the last pixel inside.
    return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()) &&
           label->x() >= 0 && label->geometry().right() < label->parentWidget()->width();
}

} // namespace

// Most slots build their own Install, ScriptedDialogs and TMainForm, so settings, files and queued
// answers never carry over from one slot to the next; the slots that show the window wait until it
// is exposed before sending keys.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Brazilian Portuguese as the default locale is what makes the expected texts use a comma for
    // decimals and dots for thousands, as in "1.234,57".
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        fonts::installSubstitutions();
    }

    // A first start with no settings file: the two mapping documents are written under exe/ of the
    // install folder, both choices are 0, and with decimal choice 0 prices display with two
    // decimals.
    void firstStartWritesTheMappingDocumentsAndStartsOnTheFirstChoices()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(QFile::exists(install.dir.path() + "/exe/xml_to_datapacket2.xtr"));
        QVERIFY(QFile::exists(install.dir.path() + "/exe/datapacket_to_xml2.xtr"));
        QCOMPARE(f.decimalChoice(), 0);
        QCOMPARE(f.valueChoice(), 0);
        QCOMPARE(f.windowTitle(), QString("ORCAVIX - Sistema de Digitação de Proposta 2013"));
        QCOMPARE(f.cdsItens().props(fields::Valor).displayFormat, std::string("###,###,##0.00"));
        QVERIFY(!f.tables().isOpen());
        QVERIFY(!child<QLabel>(f, "lblAlerta")->isVisibleTo(&f));
        QVERIFY(child<QAbstractButton>(f, "ExitBtn")->isVisibleTo(&f));
        QVERIFY(!child<QAbstractButton>(f, "FornecedorBtn")->isVisibleTo(&f));
    }

    void captionsReadExactlyAsDesigned()
    {
        // setUpProgram is applied to the running application object itself, so the name and title
        // it sets are what every later window in this process sees.
        setUpProgram(*qApp);
        // No display name, which the toolkit would append to every title.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QCOMPARE(dialogs::applicationTitle(), QString("Sistema de Digitação de Propostas"));
    }

    void theRealQuestionOffersCancelarForEscAndTheCloseBox_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Esc") << false;
        QTest::newRow("close box") << true;
    }
    // The same question must answer Cancel whether the user presses Esc or closes the box, and
    // both paths are run by the data rows.
    void theRealQuestionOffersCancelarForEscAndTheCloseBox()
    {
        QFETCH(bool, closeBox);
        QString caption;
        QStringList buttons;
        // The zero-delay timer runs once askYesNoCancel has started its modal box, so the lambda
        // can find it as the active modal widget, record its caption and buttons and then dismiss
        // it.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            if (closeBox)
                box->close();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(dialogs::askYesNoCancel(nullptr, "Pergunta?"), dialogs::Button::Cancel);
        QCOMPARE(caption, QString("Confirme"));
        // Sorted so the comparison does not depend on the order in which the box lays its buttons
        // out; the "&" marks each mnemonic, and "Cancelar" has none.
        buttons.sort();
        QCOMPARE(buttons, QStringList({"&Não", "&Sim", "Cancelar"}));
    }

    // The rows fix how stored choices are read: Decimais is kept within -1..2 and TipoValor within
    // -1..1, so 7 becomes 2, 9 becomes 1 and anything below -1 becomes -1. Section and key names
    // match in any case, and "0x2" or "0X1" read as hexadecimal; a word or "1.5" gives 0, as does
    // a missing file.
    void storedChoicesAreReadWithClamping_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("decimais");
        QTest::addColumn<int>("tipoValor");
        QTest::newRow("as stored") << "[Proposta]\nDecimais=1\nTipoValor=1\n" << 1 << 1;
        QTest::newRow("above the last") << "[Proposta]\nDecimais=7\nTipoValor=9\n" << 2 << 1;
        QTest::newRow("below -1") << "[Proposta]\nDecimais=-5\nTipoValor=-3\n" << -1 << -1;
        QTest::newRow("hexadecimal") << "[proposta]\ndecimais=0x2\nTipoValor=0X1\n" << 2 << 1;
        QTest::newRow("not a number") << "[Proposta]\nDecimais=dois\nTipoValor=1.5\n" << 0 << 0;
        QTest::newRow("no file") << "" << 0 << 0;
    }
    void storedChoicesAreReadWithClamping()
    {
        QFETCH(QString, ini);
        QFETCH(int, decimais);
        QFETCH(int, tipoValor);
        Install install;
        // The "no file" row has an empty text, so no settings file exists and both choices fall
        // back to 0.
        if (!ini.isEmpty())
            install.settings(ini);
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        QCOMPARE(f.decimalChoice(), decimais);
        QCOMPARE(f.valueChoice(), tipoValor);
        // No value in the settings, however wrong, brings up a dialog; it is clamped or falls back
        // to 0 silently.
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A plain file named "file" stands for the executable's folder, so creating the mapping
    // documents fails at the first start step.
    void aFailingStartStepStopsTheLaterOnes()
    {
        QTemporaryDir dir;
        testsupport::writeFile((dir.path() + "/file").toStdString(), "x");
        const QString settings = dir.path() + "/orcavix.ini";
        testsupport::writeFile(settings.toStdString(), "[Proposta]\nDecimais=2\n");
        ScriptedDialogs dialogs;
        // The executable's folder is a file: the mapping documents cannot be written.
        TMainForm f(MainFormEnvironment{dir.path() + "/file", settings});
        // Exactly one error is shown, and the settings step after it never runs: the Decimais=2
        // written above is not read, so the decimal choice stays 0.
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].text.startsWith("Não foi possível criar o arquivo \""));
        QCOMPARE(dialogs.shown[0].caption, QString("Sistema de Digitação de Propostas"));
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
        QCOMPARE(f.decimalChoice(), 0);
        // The prices keep the designed three-decimal format.
        QCOMPARE(f.cdsItens().props(fields::Valor).displayFormat, std::string("###,###,##0.000"));
    }

    // Save and print are offered only when both the CNPJ and the micro-enterprise flag are filled;
    // the alert shows only when both are empty; spaces, tabs and control characters count as
    // empty, as the last row shows.
    void actionButtonsFollowCnpjAndMicroenterprise_data()
    {
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("micro");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("alert");
        QTest::newRow("both filled") << "11.222.333/0001-81"
                                     << "V" << true << false;
        QTest::newRow("both empty") << ""
                                    << "" << false << true;
        QTest::newRow("only CNPJ") << "11.222.333/0001-81"
                                   << "" << false << false;
        QTest::newRow("only micro") << ""
                                    << "F" << false << false;
        QTest::newRow("blanks and controls count as empty") << " \t "
                                                            << "\x01" << false << true;
    }
    void actionButtonsFollowCnpjAndMicroenterprise()
    {
        QFETCH(QString, cnpj);
        QFETCH(QString, micro);
        QFETCH(bool, offered);
        QFETCH(bool, alert);
        // actionButtonsFor is checked on its own, without a window, with the two texts the window
        // would pass it.
        const ActionButtons b = actionButtonsFor(cnpj.toStdString(), micro.toStdString());
        QCOMPARE(b.save, offered);
        QCOMPARE(b.print, offered);
        QCOMPARE(b.alert, alert);
    }

    // The person type chooses the check: "J" checks a CNPJ, "F" a CPF, so a valid CPF under "J" is
    // still refused. With no type, the valid 14-digit number passes and the wrong 11-digit one is
    // refused as a CPF; text that is empty or only the mask's literals gives no problem.
    void taxNumbersAreCheckedByThePersonType_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("problem");
        QTest::newRow("right CNPJ") << "J"
                                    << "11.222.333/0001-81"
                                    << "";
        QTest::newRow("wrong CNPJ") << "J"
                                    << "11.222.333/0001-80"
                                    << "CNPJ inválido";
        QTest::newRow("a CPF where a CNPJ belongs") << "J"
                                                    << "529.982.247-25"
                                                    << "CNPJ inválido";
        QTest::newRow("right CPF") << "F"
                                   << "529.982.247-25"
                                   << "";
        QTest::newRow("wrong CPF") << "F"
                                   << "529.982.247-26"
                                   << "CPF inválido";
        QTest::newRow("no type, right CNPJ") << ""
                                             << "11.222.333/0001-81"
                                             << "";
        QTest::newRow("no type, wrong CPF") << ""
                                            << "529.982.247-26"
                                            << "CPF inválido";
        QTest::newRow("only the mask's literals") << "J"
                                                  << "  .   .   /    -  "
                                                  << "";
        QTest::newRow("empty") << "F"
                               << ""
                               << "";
    }
    void taxNumbersAreCheckedByThePersonType()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, number);
        QFETCH(QString, problem);
        QCOMPARE(QString::fromStdString(taxIdProblem(tipo.toStdString(), number.toStdString())),
                 problem);
    }

    // Only Tipo "J" in exactly that case gives the CNPJ mask; "j" or an empty type gives the CPF
    // mask. A brand is requested only when an item carries exactly "V", here item 17.
    void loadingShowsTheProposalAndItsRules_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("informar17");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("brand");
        QTest::newRow("J with a brand on item 17") << "J"
                                                   << "V" << masks::Cnpj << true;
        QTest::newRow("F, lower-case v is no request") << "F"
                                                       << "v" << masks::Cpf << false;
        QTest::newRow("empty type") << ""
                                    << "F" << masks::Cpf << false;
        QTest::newRow("other type") << "j"
                                    << "V" << masks::Cpf << true;
    }
    void loadingShowsTheProposalAndItsRules()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, informar17);
        QFETCH(QString, mask);
        QFETCH(bool, brand);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        std::vector<ItemSpec> items;
        // Twenty items of quantity 2 give the quantity total of 40 checked below, and no item has
        // a price, so the price total stays empty.
        for (int i = 1; i <= 20; ++i)
            items.push_back(spec(std::to_string(i), "2", i == 17 ? informar17.toStdString() : "F"));
        // Item 4 carries a brand though it does not ask for one; whether the brand column shows
        // still depends only on the request.
        items[3].marca = "Filled but not asked";
        load(f, install.proposal(supplierProposal(items, tipo.toStdString(), "", "V")));
        QVERIFY(dialogs.shown.isEmpty());
        // The mask is read from the CNPJCPF field's properties after the load, so it follows the
        // Tipo of the file just opened.
        QCOMPARE(QString::fromStdString(f.cdsLicitacao().props(fields::CNPJCPF).editMask), mask);
        QCOMPARE(f.BrandRequested, brand);
        // Column 6 is the brand column: it is hidden exactly when no item asks for a brand.
        QCOMPARE(f.itemsGrid()->isColumnHidden(6), !brand);
        QCOMPARE(child<QLineEdit>(f, "DBEdit1")->text(), QString("Prefeitura"));
        QCOMPARE(child<QLineEdit>(f, "DBEdit4")->text(), QString("60"));
        QVERIFY(child<QLabel>(f, "QtdeTotalLabel")->isVisibleTo(&f));
        QVERIFY(child<QAbstractButton>(f, "FornecedorBtn")->isVisibleTo(&f));
        QCOMPARE(child<QLabel>(f, "DBText1")->text(), QString("40"));
        QCOMPARE(child<QLabel>(f, "DBText2")->text(), QString());
        QCOMPARE(f.cdsItens().recNo(), 0);
        // Micro-enterprise filled, CNPJ empty: neither buttons nor warning.
        QVERIFY(!child<QAbstractButton>(f, "SalveBtn")->isVisibleTo(&f));
        QVERIFY(!child<QLabel>(f, "lblAlerta")->isVisibleTo(&f));
    }

    // A file whose root has no proposal opens the tables with no record: no dialog, the alert
    // shows NoProposal and the brand column stays hidden.
    void aFileWithoutProposalOrUnreadableLeavesTheWindowAsItWas()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposal("<Licitacao/>"));
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(f.tables().isOpen());
        QCOMPARE(f.cdsLicitacao().recordCount(), 0);
        QVERIFY(!child<QLabel>(f, "QtdeTotalLabel")->isVisibleTo(&f));
        QVERIFY(child<QLabel>(f, "lblAlerta")->isVisibleTo(&f));
        QCOMPARE(child<QLabel>(f, "lblAlerta")->text(), NoProposal);
        QVERIFY(f.itemsGrid()->isColumnHidden(6));

        // A file that does not parse shows one error starting "Erro no XML:" followed by "\n\r"
        // and the reason; the tables end up closed and the fields blank.
        load(f, install.proposal("<Licitacao>", "broken.xml"));
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].text.startsWith("Erro no XML:\n\rMotivo: "));
        QVERIFY(!f.tables().isOpen());
        QCOMPARE(child<QLineEdit>(f, "DBEdit1")->text(), QString());
        QVERIFY(child<QLabel>(f, "lblAlerta")->isVisibleTo(&f));
    }

    // A copy kept by an in-place save that never ended is offered when its
    // file is opened, whether the file loads or not.
    void aKeptCopyOfAnInterruptedSaveIsOffered_data()
    {
        // Each row pairs a current file that loads or is torn with an answer, and opens the file
        // through the chooser or the command-line path, so both ways of opening are covered.
        QTest::addColumn<bool>("torn");
        QTest::addColumn<dialogs::Button>("answer");
        QTest::addColumn<bool>("chooser"); // "..." rather than the command line
        QTest::newRow("loads, Sim") << false << dialogs::Button::Yes << true;
        QTest::newRow("loads, Não") << false << dialogs::Button::No << false;
        QTest::newRow("torn, Sim") << true << dialogs::Button::Yes << false;
        QTest::newRow("torn, Não") << true << dialogs::Button::No << true;
    }
    void aKeptCopyOfAnInterruptedSaveIsOffered()
    {
        QFETCH(bool, torn);
        QFETCH(dialogs::Button, answer);
        QFETCH(bool, chooser);
        QTemporaryDir state;
        // Copies are looked for under XDG_STATE_HOME, so it points at a fresh folder while this
        // slot runs; the guard puts the earlier value back afterwards, or unsets the variable when
        // qgetenv gave a null array, even if a check returns early.
        const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        const auto restoreState = qScopeGuard([&] {
            if (stateBefore.isNull())
                qunsetenv("XDG_STATE_HOME");
            else
                qputenv("XDG_STATE_HOME", stateBefore);
        });
        Install install;
        // The kept copy has two items, and its third propostaXml argument is what DBEdit1 must
        // show once the copy is opened.
        const std::string kept =
            proposalFile(propostaXml({spec("1", "2"), spec("2", "3")}, "", "Copia"));
        // A torn file is the first half of the copy's bytes, which cannot parse; otherwise the
        // current file is a one-item proposal that loads.
        const std::string current =
            torn ? kept.substr(0, kept.size() / 2) : proposalFile(propostaXml({spec("1", "2")}));
        const QString path = install.proposal(current);
        QDir().mkpath(state.path() + "/orcavix");
        const QString copy = state.path() + "/orcavix/proposta.Ab12Cd.xml";
        testsupport::writeFile(copy.toStdString(), kept);
        // Recorded when the file was another size: the save began.
        testsupport::writeFile((copy + ".origem").toStdString(),
                               "orcavix-copia 1\n" +
                                   QFileInfo(path).canonicalFilePath().toStdString() + "\n" +
                                   std::to_string(current.size() + 7) + "\n0\n");
        ScriptedDialogs dialogs;
        dialogs.answers << answer;
        TMainForm f(install.env());
        // The chooser path queues the file for the dialog and clicks the "..." button; the other
        // path opens the file directly, and both must offer the copy first.
        if (chooser) {
            dialogs.files << path;
            f.BuscaBtnClick();
        } else {
            f.openProposalFile(path);
        }
        QVERIFY(!dialogs.shown.isEmpty());
        QCOMPARE(dialogs.shown[0].text,
                 "Existe uma cópia da proposta guardada antes de uma gravação interrompida em \"" +
                     copy + "\". Abrir a cópia?");
        QCOMPARE(dialogs.shown[0].buttons, (QList{dialogs::Button::Yes, dialogs::Button::No}));
        // Yes writes the copy over the file, loads its two items and removes the copy. What the
        // file held before is kept in turn only when it loaded; a torn file leaves no copy.
        if (answer == dialogs::Button::Yes) {
            QCOMPARE(dialogs.texts().size(), 1);
            QCOMPARE(testsupport::readFile(path.toStdString()), kept);
            QCOMPARE(f.cdsItens().recordCount(), 2);
            QCOMPARE(child<QLineEdit>(f, "DBEdit1")->text(), QString("Copia"));
            QVERIFY(!QFile::exists(copy));
            // What the file held is kept in turn when it was a proposal.
            const std::vector<KeptCopy> now = keptCopiesOf(path.toStdString());
            QCOMPARE(now.size(), size_t(torn ? 0 : 1));
            if (!torn)
                QCOMPARE(testsupport::readFile(now[0].copyPath), current);
        } else {
            // No leaves both the file and the copy as they were. A torn file then fails to load,
            // which adds a second dialog starting "Erro no XML:".
            QCOMPARE(testsupport::readFile(path.toStdString()), current);
            QVERIFY(QFile::exists(copy));
            QCOMPARE(dialogs.texts().size(), torn ? 2 : 1);
            if (torn)
                QVERIFY(dialogs.shown[1].text.startsWith("Erro no XML:"));
            else
                QCOMPARE(f.cdsItens().recordCount(), 1);
        }
    }

    // A file with another root: the grid keys that could add a row add none, there is nothing
    // pending, and saving and closing both succeed without any dialog and without touching the
    // file's bytes.
    void aFileWithoutProposalIsSaidTakesNoRowAndIsNeverWritten()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const std::string bytes = "<Outra><coisa/></Outra>";
        const QString path = install.proposal(bytes, "outra.xml");
        load(f, path);
        QVERIFY(dialogs.shown.isEmpty());
        auto *alert = child<QLabel>(f, "lblAlerta");
        QVERIFY(alert->isVisibleTo(&f));
        QCOMPARE(alert->text(), NoProposal);
        f.itemsGrid()->setFocus();
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Insert, Qt::Key_Down})
            key(k);
        QCOMPARE(f.cdsItens().recordCount(), 0);
        QVERIFY(!f.tables().hasPendingChanges());
        QVERIFY(f.SaveSequence());
        QVERIFY(f.close());
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join("|")));
        QCOMPARE(testsupport::readFile(path.toStdString()), bytes);

        // A proposal loaded afterwards brings the supplier warning back.
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "2")}))));
        QCOMPARE(alert->text(), QString("Cadastra dados do Fornecedor ->"));
    }

    // Before any file is opened, Tab, Return, Down, Insert and Esc in the grid raise no dialog and
    // do not open the tables.
    void keysInTheGridBeforeAnyFileDoNothing()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.itemsGrid()->setFocus();
        for (Qt::Key k :
             {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Down, Qt::Key_Insert, Qt::Key_Escape})
            key(k);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join("|")));
        QVERIFY(!f.tables().isOpen());
    }

    // The example file loads with 20 items and a brand request. Then every XML file under
    // fixtures/tool must leave the tables open, and none of the loads may show a dialog.
    void theExampleAndEveryFixtureLoad()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml");
        QCOMPARE(f.cdsItens().recordCount(), 20);
        QVERIFY(f.BrandRequested);
        QCOMPARE(cellText(f, 7, 0), QString("8")); // IDX order, though the file swaps 7 and 8
        // Column 2 of the first row shows the unit "RESMA" as it is in the example file.
        QCOMPARE(cellText(f, 0, 2), QString("RESMA"));
        QDir tool(QString(ORCAVIX_FIXTURES) + "/tool");
        for (const QString &name : tool.entryList({"*.xml"})) {
            load(f, tool.filePath(name));
            QVERIFY2(f.tables().isOpen(), qPrintable(name));
        }
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Mode 0 types the unit price into column 4 and mode 1 the total into column 5; the other
    // price is derived from the quantity. For example 2,5 × 12 gives a total of 30,00, and a total
    // of 100 over 3 shows 33,33. The footer total uses three decimals, as in "30,000".
    void typedPricesDeriveTheOtherPriceAndTheTotals_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("qtde");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("valorTotal");
        QTest::addColumn<QString>("total");
        QTest::newRow("unit 2,5 x 12") << 0 << "12" << 4 << "2,5"
                                       << "2,50"
                                       << "30,00"
                                       << "30,000";
        QTest::newRow("total 100 / 3") << 1 << "3" << 5 << "100"
                                       << "33,33"
                                       << "100,00"
                                       << "100,000";
        QTest::newRow("unit zero") << 0 << "12" << 4 << "0"
                                   << "0,00"
                                   << "0,00"
                                   << "0,000";
        QTest::newRow("unit negative") << 0 << "12" << 4 << "-4"
                                       << "-4,00"
                                       << "0,00"
                                       << "-48,000";
        QTest::newRow("quantity zero") << 0 << "0" << 4 << "5"
                                       << "5,00"
                                       << ""
                                       << "0,000";
        QTest::newRow("empty clears") << 0 << "12" << 4 << ""
                                      << ""
                                      << "0,00"
                                      << "";
    }
    void typedPricesDeriveTheOtherPriceAndTheTotals()
    {
        QFETCH(int, mode);
        QFETCH(QString, qtde);
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(QString, valor);
        QFETCH(QString, valorTotal);
        QFETCH(QString, total);
        Install install;
        install.settings(QString("[Proposta]\nTipoValor=%1\n").arg(mode));
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        std::vector<ItemSpec> items{spec("1", qtde.toStdString())};
        // The "empty clears" row needs a price to clear, so its item starts with 7.
        if (typed.isEmpty())
            items[0].valor = "7";
        load(f, install.proposal(proposalFile(propostaXml(items))));
        focusCell(f, 0, position);
        if (typed.isEmpty()) {
            // F2 opens the editor on the existing text, End goes past its last character, and
            // eight backspaces erase it whole: "7,00" has only four characters.
            key(Qt::Key_F2);
            key(Qt::Key_End);
            for (int i = 0; i < 8; ++i)
                key(Qt::Key_Backspace);
        } else {
            type(typed);
        }
        // Totals follow the posted row, not the typing.
        key(Qt::Key_Return);
        QCOMPARE(cellText(f, 0, 4), valor);
        QCOMPARE(cellText(f, 0, 5), valorTotal);
        // The footer total follows posted rows, so the row is posted before the footer is read.
        f.cdsItens().post();
        QCOMPARE(child<QLabel>(f, "DBText2")->text(), total);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Mode 1 with quantity 3: a total of 100 derives a unit price that is stored as 100.0 / 3
    // exactly, not as the 33,33 the grid shows.
    void unitPricesAreStoredUnrounded()
    {
        Install install;
        install.settings("[Proposta]\nTipoValor=1\n");
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "3")}))));
        focusCell(f, 0, 5);
        type("100");
        key(Qt::Key_Return); // on past the only row: a new one
        // Return past the only row appended a new one, so the cursor moves back to the first row
        // before the price is read.
        f.cdsItens().moveTo(0);
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 100.0 / 3);
    }

    void groupedEditorTextCanBeChangedInPart()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        ItemSpec i = spec("1", "1");
        i.valor = "1234.5";
        load(f, install.proposal(proposalFile(propostaXml({i}))));
        // Decimal choice 1 shows three decimals, so the editor opens with 1234.5 as "1.234,500".
        f.setDecimalChoice(1);
        f.ApplyDecimalPlaces();
        focusCell(f, 0, 4);
        key(Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("1.234,500"));
        // Change one digit: "1.234,500" -> "1.234,600".
        key(Qt::Key_End);
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        key(Qt::Key_Backspace);
        type("6");
        key(Qt::Key_Return);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join("|")));
        f.cdsItens().moveTo(0);
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 1234.6);
        // An editor left as it opened stores nothing.
        focusCell(f, 0, 4);
        key(Qt::Key_F2);
        key(Qt::Key_Return);
        QCOMPARE(f.cdsItens().isModified(), false);
    }

    // Prices group only whole thousands, and a double keeps 15 significant
    // digits exactly: more are refused, not rounded into another number.
    // Zeros at either end are not significant.
    void pricesTypedOrPastedAreReadExactlyOrRefused_data()
    {
        // Each row carries the text, whether it is typed or pasted, the value expected, and the
        // refusal message expected when that value is NaN.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("viaPaste");
        QTest::addColumn<double>("stored");   // NaN: refused
        QTest::addColumn<QString>("message"); // the refusal
        // NaN marks a refused row, and QFETCH passes it through as a double like any stored value.
        const double refused = qQNaN();
        for (bool paste : {false, true}) {
            const char *how = paste ? "pasted " : "typed ";
            auto row = [&](const char *name, const QString &text, double stored) {
                // The message follows from the digit count: more than 15 significant digits gives
                // the digit-count message, any other refusal the format message. For example
                // "1234567890123456" has 16 and gets the first, while "2.5" is refused as a format
                // because a dot groups only whole thousands.
                const int digits = significantDigits(text.toStdString());
                QString message;
                if (qIsNaN(stored) && digits > 15)
                    message = "O número " + text + " tem " + QString::number(digits) +
                              " algarismos significativos; o programa guarda exatamente até 15.";
                else if (qIsNaN(stored))
                    message = "'" + text +
                              "' não é um valor válido para Valor: use vírgula para os centavos, "
                              "por exemplo 1.234,56.";
                QTest::newRow(qPrintable(how + QString(name)))
                    << text << paste << stored << message;
            };
            row("2.5 is no 25", "2.5", refused);
            row("1.23", "1.23", refused);
            row("1.2345", "1.2345", refused);
            row("leading dot", ".5", refused);
            row("12.34.567", "12.34.567", refused);
            row("1.234,56", "1.234,56", 1234.56);
            row("12.345", "12.345", 12345.0);
            row("-1.234.567,5", "-1.234.567,5", -1234567.5);
            row("no grouping", "1234,5", 1234.5);
            row("15 digits", "123456789012345", 123456789012345.0);
            row("15 digits with a fraction", "1234567890123,45", 1234567890123.45);
            row("16 digits", "1234567890123456", refused);
            row("18 digits", "123456789012345678", refused);
            row("16 digits in the fraction", "0,1234567890123456", refused);
            // Only the leading 1 is significant in "1.000.000.000.000.000.000,00", so the text is
            // taken as 1e18; likewise "0000000000000000012,5" has three significant digits and is
            // read as 12.5.
            row("trailing zeros", "1.000.000.000.000.000.000,00", 1e18);
            row("leading zeros", "0000000000000000012,5", 12.5);
        }
    }
    void pricesTypedOrPastedAreReadExactlyOrRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, viaPaste);
        QFETCH(double, stored);
        QFETCH(QString, message);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Quantity 0 keeps the derived total out of the way, so only the typed price decides
        // whether the text is accepted.
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "0")}))));
        focusCell(f, 0, 4);
        if (viaPaste) {
            key(Qt::Key_F2);
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            // insert() puts the whole text in at once, the way a paste does, without going key by
            // key as type() does.
            editor->insert(text); // as a paste puts it in
        } else {
            type(text);
        }
        key(Qt::Key_Return);
        // A refused text shows one error, keeps the editor open with the text, and stores nothing
        // in Valor or ValorTotal.
        if (qIsNaN(stored)) {
            QCOMPARE(dialogs.texts(), QStringList{message});
            QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
            QVERIFY(f.itemsGrid()->isEditing()); // the text waits to be corrected
            QVERIFY(f.cdsItens().isNull(fields::Valor));
            QVERIFY(f.cdsItens().isNull(fields::ValorTotal));
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join("|")));
            f.cdsItens().moveTo(0);
            QCOMPARE(f.cdsItens().asFloat(fields::Valor), stored);
        }
    }

    // Numbers already in the file are shown and kept as they are, whatever
    // their digits.
    void longNumbersInTheFileLoadAsBefore()
    {
        // A value in the file with far more than 15 significant digits loads without complaint and
        // equals the same double written in the source.
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposal(
                    proposalFile(propostaXml({item("1", "3", "0.1234567890123456789", "")}))));
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join("|")));
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 0.1234567890123456789);
        // Nothing is pending after the load, so a long number in the file does not by itself give
        // the file anything to save.
        QVERIFY(!f.tables().hasPendingChanges());
    }

    // The "x" never gets into the editor, but "e" does, so "12e" reaches the check on Return and
    // is refused as a format there.
    void invalidNumbersAndLettersAreRefused()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "2")}))));
        focusCell(f, 0, 4);
        type("1x2");
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("12")); // the letter never got in
        type("e");
        key(Qt::Key_Return);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text,
                 QString("'12e' não é um valor válido para Valor: use vírgula para os centavos, "
                         "por exemplo 1.234,56."));
        QVERIFY(f.cdsItens().isNull(fields::Valor));
        QVERIFY(f.itemsGrid()->isEditing()); // the text waits to be corrected
    }

    // Rows that overflow the numbers the file can hold: 1e308 × 12 and 1e306 ÷ 0,001 = 1e309 are
    // both past the largest double. The largest double typed in full has 17 significant digits, so
    // the digit check refuses it first.
    void pricesTheFileCannotCarryAreRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("qtde");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("unit price times quantity")
            << 0 << "12"
            << "1e308"
            << "O Valor Total calculado (Valor × Quantidade) é grande demais para o arquivo "
               "da proposta.";
        QTest::newRow("total over a small quantity")
            << 1 << "0.001"
            << "1e306"
            << "O Valor calculado (Valor Total ÷ Quantidade) é grande demais para o arquivo "
               "da proposta.";
        // The largest double's 17 digits are refused before its size counts.
        QTest::newRow("typed beyond the file's numbers")
            << 0 << "0"
            << "1,7976931348623157e308"
            << "O número 1,7976931348623157e308 tem 17 algarismos significativos; o programa "
               "guarda exatamente até 15.";
    }
    void pricesTheFileCannotCarryAreRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, qtde);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Install install;
        install.settings(QString("[Proposta]\nTipoValor=%1\n").arg(mode));
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposal(proposalFile(propostaXml({spec("1", qtde.toStdString())}))));
        // The mode decides the column typed into: column 4 for the unit price in mode 0, column 5
        // for the total in mode 1.
        focusCell(f, 0, mode == 0 ? 4 : 5);
        type(typed);
        key(Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{message});
        QVERIFY(f.itemsGrid()->isEditing()); // the text waits to be corrected
        QVERIFY(f.cdsItens().isNull(fields::Valor));
        QVERIFY(f.cdsItens().isNull(fields::ValorTotal));
    }

    // Whether a column can be edited is decided for the current row: column 6 is editable on the
    // first row, which asks for a brand, and read-only with the info colour once the cursor moves
    // to the second row.
    void editabilityFollowsModeAndRow()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposal(
                    proposalFile(propostaXml({spec("1", "2", "V"), spec("2", "2", "F")}))));
        ItemsModel *m = f.itemsModel();
        QVERIFY(!m->columns()[4].readOnly);
        QVERIFY(m->columns()[5].readOnly);
        QVERIFY(!m->columns()[6].readOnly); // row 1 asks for a brand
        f.itemsGrid()->setCurrentIndex(m->index(1, 0));
        QVERIFY(m->columns()[6].readOnly);
        QCOMPARE(m->columns()[6].color, gridcolors::info());
        // With the cursor on the second row, which asks no brand, the Quantidade cell of that row
        // is money green and that of the first row is the info colour.
        QCOMPARE(m->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), gridcolors::moneyGreen());
        QCOMPARE(m->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), gridcolors::info());

        // Mode 1 swaps the columns: the unit price becomes read-only and the total editable.
        f.setValueChoice(1);
        f.ApplyValueMode();
        QVERIFY(m->columns()[4].readOnly);
        QVERIFY(!m->columns()[5].readOnly);
        // No choice: Valor read-only, ValorTotal editable, and no price derives.
        f.setValueChoice(-1);
        // With no choice (-1) the columns are as in mode 1, but setting a total derives nothing,
        // so Valor stays null.
        f.ApplyValueMode();
        QVERIFY(m->columns()[4].readOnly);
        QVERIFY(!m->columns()[5].readOnly);
        f.cdsItens().setFloat(fields::ValorTotal, 8);
        QVERIFY(f.cdsItens().isNull(fields::Valor));
    }

    // Return moves to the next editable cell: from the first row's price to its brand, then to the
    // second row's price, which posts the first row at a total of 1 × 2 = 2,000.
    void enterWalksTheEditableCellsAndAppendsPastTheLastRow()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "2", "V"), spec("2", "4")}))));
        focusCell(f, 0, 4);
        type("1");
        key(Qt::Key_Return); // stored, on to the brand of row 1
        QCOMPARE(f.itemsGrid()->currentIndex().column(), 6);
        type("Boa");
        key(Qt::Key_Return); // on to the price of row 2, posting row 1
        QCOMPARE(f.itemsGrid()->currentIndex().row(), 1);
        QCOMPARE(f.itemsGrid()->currentIndex().column(), 4);
        QCOMPARE(f.cdsItens().changeCount(), 1);
        QCOMPARE(child<QLabel>(f, "DBText2")->text(), QString("2,000"));
        type("3");
        // 3 × 4 = 12 on the second row brings the total to 14,000; that row asks no brand, so
        // Return goes past the last row and appends a third one.
        key(Qt::Key_Return); // row 2 asks no brand: past the last row
        QCOMPARE(f.cdsItens().recordCount(), 3);
        QCOMPARE(f.itemsGrid()->currentIndex().row(), 2);
        QCOMPARE(child<QLabel>(f, "DBText2")->text(), QString("14,000"));
        key(Qt::Key_Escape); // the new row was never changed: it goes
        QCOMPARE(f.cdsItens().recordCount(), 2);

        // Shift+Tab from the first editable cell of a row goes back to the
        // previous row's last editable one, and no further than the first row.
        focusCell(f, 1, 4);
        // Backtab goes from (1,4) to (0,6), the first row's brand, then to (0,4), and stays at
        // (0,4) from there.
        key(Qt::Key_Backtab);
        QCOMPARE(f.itemsGrid()->currentIndex(), f.itemsModel()->index(0, 6));
        key(Qt::Key_Backtab);
        QCOMPARE(f.itemsGrid()->currentIndex(), f.itemsModel()->index(0, 4));
        key(Qt::Key_Backtab);
        QCOMPARE(f.itemsGrid()->currentIndex(), f.itemsModel()->index(0, 4));
    }

    // Rows that type into a read-only cell and then press Enter or Tab; the position is the column
    // typed into.
    void typingOnAReadOnlyCellLeavesTheGridUsable_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<Qt::Key>("moveOn");
        QTest::newRow("Item, Enter") << 0 << Qt::Key_Return;
        QTest::newRow("Item, Tab") << 0 << Qt::Key_Tab;
        QTest::newRow("Quantidade, Enter") << 3 << Qt::Key_Return;
        QTest::newRow("ValorTotal in unit mode, Tab") << 5 << Qt::Key_Tab;
    }
    void typingOnAReadOnlyCellLeavesTheGridUsable()
    {
        QFETCH(int, position);
        QFETCH(Qt::Key, moveOn);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposal(
                    proposalFile(propostaXml({spec("1", "2"), spec("2", "3"), spec("3", "4")}))));
        focusCell(f, 1, position);
        type("2,5");
        // Letters and digits typed on a read-only cell must not move the cursor to another row.
        QCOMPARE(f.itemsGrid()->currentIndex().row(), 1); // no jump to item 2
        key(moveOn);
        QVERIFY(!f.itemsGrid()->isEditing() || f.itemsGrid()->currentIndex().column() != position);
        const QModelIndex at = f.itemsGrid()->currentIndex();
        QVERIFY(f.itemsGrid()->isEditablePosition(at.column()));
        // From ValorTotal in unit mode, Tab finds no editable cell left on that row, since the
        // brand column is hidden, so it goes to the next row; the other rows stay on row 1.
        QCOMPARE(at.row(), position == 5 ? 2 : 1);
        type("7");
        key(Qt::Key_Return);
        QVERIFY(dialogs.shown.isEmpty());
        f.cdsItens().moveTo(at.row());
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 7.0);
        // Each row's quantity is its row index plus 2, so this check shows the 7 went to the row
        // the cursor landed on.
        QCOMPARE(f.cdsItens().asFloat(fields::Qtde), at.row() + 2.0);
    }

    // Decimal choice 2 shows four decimals. A price too wide for its column shows "###" and puts
    // the whole number in its tooltip, while a number that fits has no tooltip.
    void gridNumbersShowWholeOrAsAnOverflowMark()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        ItemSpec big = spec("10000", "1");
        big.valor = "10000";
        big.valorTotal = "12345678.9";
        load(f, install.proposal(proposalFile(propostaXml({spec("2", "1"), big}))));
        f.setDecimalChoice(2);
        f.ApplyDecimalPlaces();
        ItemsGrid *grid = f.itemsGrid();
        auto shown = [&](int row, int position) {
            return grid->shownText(f.itemsModel()->index(row, position));
        };
        // The Item column widened to its widest number at load.
        QCOMPARE(shown(1, 0), QString("10000"));
        QCOMPARE(shown(1, 4), QString("###"));
        QCOMPARE(shown(1, 5), QString("###"));
        QCOMPARE(shown(0, 0), QString("2"));
        QCOMPARE(cellToolTip(f, 1, 4), QString("10.000,0000"));
        QCOMPARE(cellToolTip(f, 1, 5), QString("12.345.678,9000"));
        QCOMPARE(cellToolTip(f, 1, 0), QString());
        // A column made wide enough shows the whole number.
        grid->horizontalHeader()->resizeSection(5, 200);
        QCOMPARE(shown(1, 5), QString("12.345.678,9000"));
    }

    void totalsUnderTheGridShowWholeOrAsAnOverflowMark()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *total = child<QLabel>(f, "DBText2");
        auto *quantity = child<QLabel>(f, "DBText1");
        ItemSpec a = spec("1", "1");
        a.valor = "1029250587.502";
        ItemSpec b = spec("2", "123456789011");
        b.valor = "0";
        load(f, install.proposal(proposalFile(propostaXml({a, b}))));
        QCOMPARE(total->text(), QString("1.029.250.587,502"));
        QCOMPARE(quantity->text(), QString("123.456.789.012"));
        QVERIFY(showsWhole(total));
        QVERIFY(showsWhole(quantity));
        QVERIFY(quantity->geometry().right() < child<QLabel>(f, "ValorTotalLabel")->x());
        QVERIFY(child<QLabel>(f, "QtdeTotalLabel")->geometry().right() < quantity->x());

        // 1e200 written out in full runs to over 200 characters, so the total shows "###" and its
        // tooltip carries the whole text that totalText() gives.
        a.valor = "1e200";
        load(f, install.proposal(proposalFile(propostaXml({a, b})), "b.xml"));
        QCOMPARE(total->text(), QString("###"));
        QCOMPARE(total->toolTip(), QString::fromStdString(f.tables().totalText()));
        QVERIFY(total->toolTip().size() > 200);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void theWholeDescriptionIsInItsTooltip()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        ItemSpec i = spec("1", "1");
        const QString description = "Papel sulfite A4, 75 g/m², caixa com 10 resmas\nentrega "
                                    "parcelada conforme a necessidade da secretaria";
        // The description is stored in the file as base64 of its CP1252 bytes, the form the file
        // carries.
        i.descBase64 = base64Encode(utf8ToCp1252(description.toStdString()));
        load(f, install.proposal(proposalFile(propostaXml({i}))));
        const QString tip = cellToolTip(f, 0, 1);
        QVERIFY2(tip.contains("entrega parcelada conforme a necessidade da secretaria"),
                 qPrintable(tip));
        // The line break in the description comes out as "<br", and rich text is what lets a
        // tooltip wrap a long line.
        QVERIFY(tip.contains("10 resmas<br"));
        QVERIFY(Qt::mightBeRichText(tip)); // rich text wraps in a tooltip
    }

    // The window's coloured texts must stay readable on a dark palette: each cell's foreground and
    // the two footer labels are compared against their backgrounds.
    void aDarkDesktopPaletteKeepsEveryColouredTextReadable()
    {
        const QPalette before = QApplication::palette();
        QPalette dark(QColor(53, 53, 53));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        // The guard puts the palette back even when a check returns early; the inner block ends
        // the window before that happens.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        // Weighted as in Rec. 709 relative luminance, on the gamma-encoded channels. For example
        // text at 230 gives about 0.90 and a base of 30 about 0.12, a difference of 0.78 that
        // passes the 0.4 threshold.
        auto luminance = [](const QColor &c) {
            return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
        };
        auto readable = [&](const QColor &text, const QColor &background) {
            return std::abs(luminance(text) - luminance(background)) > 0.4;
        };
        {
            Install install;
            ScriptedDialogs dialogs;
            TMainForm f(install.env());
            ItemSpec i = spec("1", "2", "V");
            i.valor = "3";
            load(f, install.proposal(proposalFile(propostaXml({i, spec("2", "1")}))));
            ItemsModel *m = f.itemsModel();
            for (int row = 0; row < m->rowCount(); ++row)
                for (int p = 0; p < m->columnCount(); ++p) {
                    const QModelIndex at = m->index(row, p);
                    const QVariant text = at.data(Qt::ForegroundRole);
                    // Every cell must give an explicit foreground colour, so none falls back to a
                    // palette text that could vanish on a coloured background.
                    QVERIFY2(text.isValid(), qPrintable(QString("%1,%2").arg(row).arg(p)));
                    QVERIFY(readable(text.value<QBrush>().color(),
                                     at.data(Qt::BackgroundRole).value<QColor>()));
                }
            for (const char *name : {"DBText1", "DBText2"}) {
                auto *label = child<QLabel>(f, name);
                // The labels fill their own background, so the colour they are compared against is
                // the one actually drawn behind them.
                QVERIFY2(label->autoFillBackground(), name);
                QVERIFY2(readable(label->palette().color(QPalette::WindowText),
                                  label->palette().color(QPalette::Window)),
                         name);
            }
        }
    }

    // Each hint names the command and then its keys, and the keys do what the buttons do. The
    // QTRY_ checks poll while the event loop runs, so work the shortcuts start has time to finish.
    void keyboardShortcutsLoadSaveAndPrint()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Each hint says what the button does, then its keys.
        QCOMPARE(child<QAbstractButton>(f, "SalveBtn")->toolTip(),
                 QString("Salvar (Ctrl+S, Alt+S)"));
        QCOMPARE(child<QAbstractButton>(f, "Imprimirbtn")->toolTip(),
                 QString("Imprimir Proposta (Ctrl+P, Alt+I)"));
        QCOMPARE(child<QAbstractButton>(f, "BuscaBtn")->toolTip(),
                 QString("Escolher o arquivo de proposta (Ctrl+O)"));
        const std::string supplied =
            supplierProposal({spec("1", "2")}, "J", "11.222.333/0001-81", "V");
        const QString first = install.proposal(supplied);
        const QString second = install.proposal(
            supplierProposal({spec("9", "1")}, "J", "11.222.333/0001-81", "V"), "b.xml");

        // Enter in the path box loads the path typed there.
        auto *path = child<QLineEdit>(f, "PropostaEdit");
        path->setFocus();
        path->setText(first);
        key(Qt::Key_Return);
        QVERIFY(f.tables().isOpen());
        QCOMPARE(f.cdsItens().value(fields::Item).asInteger(), 1);

        // Ctrl+S is "Salvar".
        f.cdsItens().setFloat(fields::Valor, 7);
        // The queued Yes answers the save confirmation, after which nothing is pending.
        dialogs.answers << dialogs::Button::Yes;
        key(Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.texts(), QStringList{"Confirma a GRAVAÇÃO?"});
        QVERIFY(!f.tables().hasPendingChanges());

        // Ctrl+P is "Imprimir Proposta": here it asks about pending work first.
        f.cdsItens().setFloat(fields::Valor, 8);
        // Cancel answers the question about unsaved work, so printing goes no further.
        dialogs.answers << dialogs::Button::Cancel;
        key(Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].text, QString("As Alterações não foram Salvas, Deseja Salvar?"));

        // Ctrl+O is "...".
        dialogs.files << second;
        // No discards the pending change, so the second file loads and the first row becomes item
        // 9.
        dialogs.answers << dialogs::Button::No;
        key(Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.fileRequests.size(), 1);
        QTRY_COMPARE(f.cdsItens().value(fields::Item).asInteger(), 9);
    }

    void busyCursorWhileLoadingButNeverOverABox()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        Qt::CursorShape duringLoad = Qt::ArrowCursor;
        // The observer runs while the load opens the table and records the override cursor at that
        // point, if there is one.
        f.cdsLicitacao().addObserver([&](TableEvent e) {
            if (e == TableEvent::Opened && QApplication::overrideCursor())
                duringLoad = QApplication::overrideCursor()->shape();
        });
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "2")}))));
        QCOMPARE(duringLoad, Qt::WaitCursor);
        QVERIFY(!QApplication::overrideCursor());
        // An error box comes with the ordinary cursor.
        bool busyOverBox = false;
        // Called as a message is shown, so it sees whether the busy cursor was lifted before the
        // error box came up.
        dialogs.onMessage = [&] { busyOverBox = QApplication::overrideCursor() != nullptr; };
        load(f, install.proposal("<Licitacao>", "broken.xml"));
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(!busyOverBox);
        QVERIFY(!QApplication::overrideCursor());
    }

    void whatIsTypedRightAfterClickingTheCurrentCellIsKept()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposal(proposalFile(propostaXml({spec("1", "2"), spec("2", "3")}))));
        focusCell(f, 0, 4);
        ItemsGrid *grid = f.itemsGrid();
        // A click on the cell that is already current, right before typing, must not lose the
        // digit typed just after it.
        const QPoint at = grid->visualRect(f.itemsModel()->index(0, 4)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        type("5");
        key(Qt::Key_Return);
        // Waiting past the double-click interval means a later click cannot be paired with this
        // one into a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(grid->currentIndex(), f.itemsModel()->index(1, 4));
        QVERIFY(!grid->isEditing());
        f.cdsItens().moveTo(0);
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 5.0);
        // A click on the current cell opens its editor.
        focusCell(f, 1, 4);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(f.itemsModel()->index(1, 4)).center());
        QVERIFY(grid->isEditing());
    }

    // Choice 0 gives two decimals, 1 three and 2 four, with grouping; -1 shows the stored digits
    // without grouping. 1234.5678 thus shows as 1.234,57, 1.234,568, 1.234,5678 or 1234,5678.
    void decimalChoiceFormatsThePrices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("shown");
        QTest::newRow("2") << 0 << "1.234,57";
        QTest::newRow("3") << 1 << "1.234,568";
        QTest::newRow("4") << 2 << "1.234,5678";
        QTest::newRow("none") << -1 << "1234,5678";
    }
    void decimalChoiceFormatsThePrices()
    {
        QFETCH(int, choice);
        QFETCH(QString, shown);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        ItemSpec i = spec("1", "1");
        i.valor = "1234.5678";
        load(f, install.proposal(proposalFile(propostaXml({i}))));
        f.setDecimalChoice(choice);
        f.ApplyDecimalPlaces();
        QCOMPARE(cellText(f, 0, 4), shown);
        // Only the display changes with the choice; the stored value stays 1234.5678.
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 1234.5678);
    }

    void deletingAndInsertingRows()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        ItemSpec a = spec("1", "2");
        a.valor = "5";
        load(f, install.proposal(proposalFile(propostaXml({a, spec("2", "3")}))));
        focusCell(f, 0, 0);
        dialogs.answers << dialogs::Button::No;
        // Ctrl+Delete asks "Excluir o item?"; the queued No keeps both rows, and the second press
        // removes one.
        key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown.last().text, QString("Excluir o item?"));
        QCOMPARE(f.cdsItens().recordCount(), 2);
        key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.cdsItens().recordCount(), 1);
        // The row left has quantity 3 and no price, so the quantity total is 3 and the price total
        // is empty.
        QCOMPARE(child<QLabel>(f, "DBText1")->text(), QString("3"));
        QCOMPARE(child<QLabel>(f, "DBText2")->text(), QString());
        // Insert adds a row in Insert state; Esc drops it again, since it was never changed.
        key(Qt::Key_Insert);
        QCOMPARE(f.cdsItens().recordCount(), 2);
        QCOMPARE(f.cdsItens().state(), DataState::Insert);
        key(Qt::Key_Escape);
        QCOMPARE(f.cdsItens().recordCount(), 1);
    }

    // The three answers to the question about unsaved work: Yes saves before loading, No discards,
    // and Cancel keeps the proposal, its path and its pending change.
    void loadingOverPendingWorkAsksFirst_data()
    {
        QTest::addColumn<dialogs::Button>("answer");
        QTest::newRow("Yes saves, then loads") << dialogs::Button::Yes;
        QTest::newRow("No discards, then loads") << dialogs::Button::No;
        QTest::newRow("Cancel keeps the proposal, its path and its work")
            << dialogs::Button::Cancel;
    }
    void loadingOverPendingWorkAsksFirst()
    {
        QFETCH(dialogs::Button, answer);
        const bool save = answer == dialogs::Button::Yes;
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        const QString first = install.proposal(proposalFile(propostaXml({spec("1", "2")})));
        const QString second =
            install.proposal(proposalFile(propostaXml({spec("9", "1")})), "b.xml");
        load(f, first);
        f.cdsItens().setFloat(fields::Valor, 7);
        dialogs.files << second;
        dialogs.answers << answer;
        f.BuscaBtnClick();
        QCOMPARE(dialogs.fileRequests[0].title, QString("Arquivo XML de Proposta"));
        QCOMPARE(dialogs.fileRequests[0].filter, QString("Arquivos XML (*.xml)"));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, QString("As Alterações não foram Salvas, Deseja Salvar?"));
        QCOMPARE(dialogs.shown[0].caption, QString("Confirme"));
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Question);
        if (answer == dialogs::Button::Cancel) {
            QCOMPARE(f.cdsItens().value(fields::Item).asInteger(), 1);
            QCOMPARE(child<QLineEdit>(f, "PropostaEdit")->text(), first);
            QVERIFY(f.tables().hasPendingChanges());
        } else {
            QCOMPARE(f.cdsItens().value(fields::Item).asInteger(), 9);
        }
        // Whether the first file now holds the typed price tells whether the answer wrote it; only
        // Yes does.
        const bool written = testsupport::readFile(first.toStdString()).find("<Valor>7</Valor>") !=
                             std::string::npos;
        QCOMPARE(written, save);
    }

    void aFailedSaveKeepsTheLoadedProposal()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        const QString first = install.proposal(proposalFile(propostaXml({spec("1", "2")})));
        load(f, first);
        f.cdsItens().setFloat(fields::Valor, 7);
        // Removing the file makes the save that Yes asks for fail; no file is queued for the
        // chooser, so it is cancelled.
        QFile::remove(first);
        // The dialog is cancelled: the path in the box is loaded again.
        dialogs.answers << dialogs::Button::Yes;
        f.BuscaBtnClick();
        // Two dialogs: the question, then the XML error from loading the path again; the typed
        // price stays pending.
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(dialogs.shown[1].text.startsWith("Erro no XML:"));
        QVERIFY(f.tables().hasPendingChanges());
        QCOMPARE(f.cdsItens().asFloat(fields::Valor), 7.0);
    }

    // The grid keeps Tab for its cells, but Ctrl+Tab and Ctrl+Shift+Tab
    // leave it, whether a cell's editor is open or not; what was typed is
    // stored on the way out.
    void ctrlTabLeavesTheGrid_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("cell, forwards") << false << false;
        QTest::newRow("cell, backwards") << false << true;
        QTest::newRow("editor, forwards") << true << false;
        QTest::newRow("editor, backwards") << true << true;
    }
    void ctrlTabLeavesTheGrid()
    {
        QFETCH(bool, editing);
        QFETCH(bool, backwards);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f,
             install.proposal(supplierProposal({spec("1", "2")}, "J", "11.222.333/0001-81", "V")));
        ItemsGrid *grid = f.itemsGrid();
        // nextEditableCell(0, -1) gives the first editable cell of row 0 as a (row, column) pair.
        const auto cell = grid->nextEditableCell(0, -1);
        QVERIFY(cell.first == 0);
        focusCell(f, 0, cell.second);
        // The window is made active so the focus moves that Ctrl+Tab triggers happen inside it.
        QApplication::setActiveWindow(&f);
        if (editing) {
            // Typing a digit opens the cell's editor, so the editing rows leave the grid with an
            // editor open.
            type("5");
            QVERIFY(grid->isEditing());
        }
        key(Qt::Key_Tab, Qt::ControlModifier | (backwards ? Qt::ShiftModifier : Qt::NoModifier));
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        QVERIFY2(now != grid && !grid->isAncestorOf(now), qPrintable(now->objectName()));
        QVERIFY(!grid->isEditing());
        // Backwards is the value-entry choice just before the grid.
        // Backwards is the value-entry choice just before the grid; forwards
        // the chain wraps round to the path box.
        if (backwards)
            QCOMPARE(now->parentWidget(), child<QWidget>(f, "rdgValor"));
        else
            QCOMPARE(now, child<QWidget>(f, "PropostaEdit"));
        // The 5 typed before leaving was stored and shows as 5,00.
        if (editing)
            QCOMPARE(cellText(f, 0, cell.second), QString("5,00"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Every command button and choice group answers to its own Alt key:
    // a button is clicked, a group gives the focus to its checked choice.
    void altMnemonicsReachTheirControls_data()
    {
        // Each row gives the Alt letter, the control's object name and the hint its tooltip must
        // show; the empty hint marks a choice in a radio group.
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Dados do Fornecedor") << QChar('F') << "FornecedorBtn"
                                             << "Alt+F";
        QTest::newRow("Salvar") << QChar('S') << "SalveBtn"
                                << "Alt+S";
        QTest::newRow("Imprimir") << QChar('I') << "Imprimirbtn"
                                  << "Alt+I";
        QTest::newRow("Fechar") << QChar('R') << "ExitBtn"
                                << "Alt+R";
        QTest::newRow("Conferir proposta") << QChar('C') << "ConferirBtn"
                                           << "Alt+C";
        QTest::newRow("Casas Decimais") << QChar('D') << "rdgDecimais1"
                                        << "";
        QTest::newRow("Informar Valor") << QChar('V') << "rdgValor1"
                                        << "";
    }
    void altMnemonicsReachTheirControls()
    {
        QFETCH(QChar, letter);
        QFETCH(QString, control);
        QFETCH(QString, hint);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QApplication::setActiveWindow(&f);
        load(f,
             install.proposal(supplierProposal({spec("1", "2")}, "J", "11.222.333/0001-81", "V")));
        // These choices are made the checked ones first, so the group's Alt key is expected to
        // land on them.
        child<QAbstractButton>(f, "rdgDecimais1")->click();
        child<QAbstractButton>(f, "rdgValor1")->click();
        focusCell(f, 0, f.itemsGrid()->nextEditableCell(0, -1).second);
        auto *target = child<QAbstractButton>(f, control.toLatin1().constData());
        QVERIFY(target->isEnabled());
        // Qt's key codes for A to Z are consecutive, so the letter's offset from 'A' gives its
        // key; 'S', for example, is Key_A + 18, which is Key_S.
        const auto keyOf = Qt::Key(Qt::Key_A + (letter.unicode() - 'A'));
        if (hint.isEmpty()) {
            key(keyOf, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), target);
            QVERIFY(target->isChecked());
        } else {
            QVERIFY2(target->toolTip().contains(hint), qPrintable(target->toolTip()));
            // The Alt key must be visible to the user through an accessible description or an "&"
            // in the caption.
            QVERIFY(target->accessibleDescription().contains(hint) || target->text().contains('&'));
            // The command itself is the button's own business: here only that
            // the key reaches it.
            QObject::disconnect(target, &QAbstractButton::clicked, nullptr, nullptr);
            QSignalSpy clicked(target, &QAbstractButton::clicked);
            key(keyOf, Qt::AltModifier);
            QTRY_COMPARE(clicked.size(), 1);
        }
        QVERIFY(dialogs.shown.isEmpty());
    }

    // No Alt key, shortcut or mnemonic of a window stands for two controls.
    void noTwoKeysOfAWindowClash_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("alts");
        QTest::newRow("main") << "main" << QStringList{"Alt+F", "Alt+S", "Alt+I", "Alt+R", "Alt+C",
                                                       "Alt+D", "Alt+V", "Alt+P", "Alt+A"};
        QTest::newRow("preview") << "preview" << QStringList{"Alt+I", "Alt+C", "Alt+P", "Alt+A",
                                                             "Alt+X", "Alt+U", "Alt+N", "Alt+L",
                                                             "Alt+M", "Alt+D", "Alt+R", "Alt+E"};
    }
    // Every mnemonic and shortcut found in the window is given one owner; a key with two owners
    // fails, and each Alt key listed in the row must be found.
    void noTwoKeysOfAWindowClash()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, alts);
        Install install;
        ScriptedDialogs dialogs;
        TMainForm main(install.env());
        TRelatorioForm preview;
        QWidget &f = window == "main" ? static_cast<QWidget &>(main) : preview;
        QMultiMap<QString, QString> owners;
        // A repeated pair of key and owner is noted once, so a caption's mnemonic and the same
        // button's shortcut do not count as a clash.
        auto note = [&](const QKeySequence &keys, const QString &owner) {
            // A caption's mnemonic is also its button's shortcut: one owner.
            if (!keys.isEmpty() && !owners.contains(keys.toString(), owner))
                owners.insert(keys.toString(), owner);
        };
        for (auto *button : f.findChildren<QAbstractButton *>()) {
            note(QKeySequence::mnemonic(button->text()), button->objectName());
            note(button->shortcut(), button->objectName());
        }
        for (auto *group : f.findChildren<QGroupBox *>())
            note(QKeySequence::mnemonic(group->title()), group->objectName());
        for (auto *label : f.findChildren<QLabel *>())
            if (label->buddy())
                note(QKeySequence::mnemonic(label->text()), label->objectName());
        for (auto *shortcut : f.findChildren<QShortcut *>())
            note(shortcut->key(), "shortcut " + shortcut->key().toString());
        QSet<QAction *> actions;
        QList<QWidget *> widgets = f.findChildren<QWidget *>();
        // findChildren leaves out the window itself, so it is added for its own actions.
        widgets << &f;
        // Menus are skipped, and the set counts an action shared by several widgets only once.
        for (QWidget *w : widgets)
            if (!qobject_cast<QMenu *>(w))
                for (QAction *a : w->actions())
                    actions.insert(a);
        for (QAction *a : actions)
            note(a->shortcut(), a->text());
        for (const QString &keys : owners.uniqueKeys())
            QVERIFY2(owners.count(keys) == 1,
                     qPrintable(keys + ": " + QStringList(owners.values(keys)).join(", ")));
        for (const QString &alt : alts)
            QVERIFY2(owners.contains(alt), qPrintable(alt));
    }

    // Shift+F10 opens the grid's context menu, as the Menu key does.
    void shiftF10OpensTheGridMenu()
    {
        Install install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QApplication::setActiveWindow(&f);
        load(f,
             install.proposal(supplierProposal({spec("1", "2")}, "J", "11.222.333/0001-81", "V")));
        focusCell(f, 0, f.itemsGrid()->nextEditableCell(0, -1).second);
        QStringList shown;
        // The zero-delay timer runs once the menu is up, records its items and closes it, so the
        // key press returns; with no menu up, nothing is recorded and the check fails.
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    shown << a->text();
                menu->close();
            }
        });
        key(Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(shown.contains("&Conferir proposta"));
    }
};

// The full application is needed here, since the window is shown, given the focus and receives
// real key events.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
