// Saving, closing and the remembered grid layout of the main window.
#include "app/main_form.h"
#include "desktop/fonts.h"
#include "proposal/base/cp1252.h"
#include "proposal/tables/field_names.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;
using testsupport::readFile;
using testsupport::writeFile;
using windowsupport::load;

namespace {

// Temporary install folder for one test, extended with helpers that write the proposal file the
// window loads; each test makes its own, so no file is shared between tests.
struct Install : windowsupport::AppFolder
{
    // The proposal always sits at the top of the temporary folder; the conflict, move and
    // read-only cases all act on this one path.
    std::string proposalPath() const { return (dir.path() + "/proposta.xml").toStdString(); }
    // A proposal with the supplier data complete, two items (item 1 asks a brand).
    std::string writeProposal(const std::string &marca2 = "") const
    {
        // Judging by the totals checked below, the second argument is the quantity: item 1 has 2
        // units, so a price of 2,5 gives a total of 5, and item 2 has 3, so 4 gives 12.
        ItemSpec a = item("1", "2");
        // Only item 1 asks for a brand, so the Marca cell is editable on row 0 and not on row 1.
        a.informarMarca = "V";
        ItemSpec b = item("2", "3");
        // A non-empty brand here rewrites the file with item 2 changed behind the window's back;
        // the conflict tests pass "Outra".
        b.marca = marca2;
        std::string p = propostaXml({a, b}, "ACME");
        // 19 is the length of the empty tag pair "<CNPJCPF></CNPJCPF>", and 29 below is that of
        // the empty Microempresa pair. The generated XML must contain both pairs: a failed find
        // gives npos, and replace then throws std::out_of_range.
        p.replace(p.find("<CNPJCPF></CNPJCPF>"), 19, "<CNPJCPF>11.222.333/0001-81</CNPJCPF>");
        p.replace(p.find("<Microempresa></Microempresa>"), 29, "<Microempresa>V</Microempresa>");
        // The exact bytes are returned so a test can later prove the file was left untouched, byte
        // for byte.
        const std::string bytes = proposalFile(p);
        writeFile(proposalPath(), bytes);
        return bytes;
    }
};

// Types a price into row 0's Valor cell and leaves the editor open.
void typePriceInGrid(TMainForm &f, const QString &text)
{
    // Column 4 is Valor in the default layout (damagedLayoutFilesAreReportedAtStart checks this),
    // so row 0, column 4 is item 1's unit price.
    ItemsGrid *grid = f.itemsGrid();
    // The grid needs focus first, so that the key clicks start a cell editor and later keys reach
    // it through focusWidget.
    grid->setFocus();
    grid->setCurrentIndex(f.itemsModel()->index(0, 4));
    // Each character goes to whichever widget has focus, which is the open cell editor after the
    // first key; toLatin1 limits the text to Latin-1 characters, which suffices for digits and the
    // decimal comma.
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// A plain substring search over the raw file bytes, with no XML parsing; the expected text must
// therefore match the writer's exact formatting, such as "<Valor>4</Valor>".
bool fileHas(const std::string &path, const std::string &text)
{
    return readFile(path).find(text) != std::string::npos;
}

} // namespace

// Each private slot is one Qt Test case. A slot named with _data supplies rows, and its partner
// runs once per row, reading the columns with QFETCH.
class TestSaveClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Brazilian Portuguese makes typed and shown numbers use a decimal comma ("2,5", "Valor
        // 4,00"), while the saved XML is expected to use a dot.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Done once, before any form is built, so every window in the run is created after the
        // substitutions are installed.
        fonts::installSubstitutions();
    }

    // Saving with no edits writes no proposal bytes and asks no question, yet it still writes the
    // settings and the grid layout files.
    void salvarWithNothingChangedWritesOnlySettingsAndLayout()
    {
        Install install;
        const std::string original = install.writeProposal();
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposalPath());
        // Decimal choice 2 is checked below as the "Decimais=2" entry in config/orcavix.ini, which
        // shows that Salvar writes the settings even with no data change.
        f.setDecimalChoice(2);
        f.SalveBtnClick();
        QVERIFY(dialogs.shown.isEmpty());
        // Byte-for-byte equality with what writeProposal wrote, so even a rewrite that changed
        // nothing would be caught.
        QCOMPARE(readFile(install.proposalPath()), original);
        QVERIFY(fileHas((install.dir.path() + "/config/orcavix.ini").toStdString(), "Decimais=2"));
        // dbgrid.cfg appears beside the executable only once Salvar has run; nothing wrote it
        // before.
        QVERIFY(QFile::exists(install.exe("dbgrid.cfg")));
    }

    // One row answers the save question with Yes, the other with No.
    void salvarHandsOverTheCellEditAndAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes writes") << true;
        QTest::newRow("No keeps it pending") << false;
    }
    // The window must be shown and exposed for focus and key clicks to reach a real cell editor.
    void salvarHandsOverTheCellEditAndAsks()
    {
        QFETCH(bool, yes);
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposalPath());
        typePriceInGrid(f, "2,5");
        // The editor is still open when Salvar is pressed, so the save has to take over its text
        // before asking.
        QVERIFY(f.itemsGrid()->isEditing());
        // The answer is queued before the click because the question is put and answered inside
        // SalveBtnClick.
        dialogs.answers << (yes ? dialogs::Button::Yes : dialogs::Button::No);
        f.SalveBtnClick();
        QCOMPARE(dialogs.texts(), QStringList{"Confirma a GRAVAÇÃO?"});
        QCOMPARE(dialogs.shown[0].caption, QString("Confirme"));
        // With Yes the typed 2,5 is written as 2.5, and the total is worked out as 2.5 × 2 = 5.
        // With No nothing reaches the file.
        QCOMPARE(fileHas(install.proposalPath(), "<Valor>2.5</Valor><ValorTotal>5</ValorTotal>"),
                 yes);
        // After No the edit from the cell stays pending in the tables instead of being thrown
        // away.
        QCOMPARE(f.tables().hasPendingChanges(), !yes);
        // Either way focus ends on the grid, where the user was typing.
        QCOMPARE(QApplication::focusWidget(), f.itemsGrid());
    }

    // Three ways a confirmed save can fail. Only the conflict still writes part of the data;
    // moving the file away and making it read-only both stop the save.
    void saveFailuresStopOrGoOnByTheirKind_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("written");
        QTest::newRow("changed by another program")
            << "conflict"
            << "Registro não encontrado ou alterado por outro usuário." << true;
        QTest::newRow("file moved away") << "moved"
                                         << "Erro no XML:" << false;
        QTest::newRow("read-only file") << "readonly"
                                        << "somente leitura" << false;
    }
    // Each row runs two saves: the first meets the failure and the second, with the failure
    // undone, must write everything still pending.
    void saveFailuresStopOrGoOnByTheirKind()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, written);
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, install.proposalPath());
        // A price on item 2 and a brand on item 1.
        f.cdsItens().moveTo(1);
        f.cdsItens().setFloat(fields::Valor, 4);
        f.cdsItens().moveTo(0);
        // Item 1's brand is edited and then posted, so both records hold changes when Salvar runs.
        f.cdsItens().setText(fields::Marca, "Boa");
        f.cdsItens().post();
        const std::string path = install.proposalPath();
        // Rewriting the file with item 2's brand as "Outra" changes the same record that was
        // edited here, which gives the conflict.
        if (fault == "conflict")
            install.writeProposal("Outra"); // item 2's brand changed meanwhile
        else if (fault == "moved")
            QFile::rename(QString::fromStdString(path), QString::fromStdString(path + ".x"));
        else
            ::chmod(path.c_str(), 0444);
        // The only queued answer is Yes to the confirmation; the error that follows needs none in
        // these checks.
        dialogs.answers << dialogs::Button::Yes;
        f.SalveBtnClick();
        // Exactly two dialogs: the confirmation first, then the error.
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY2(dialogs.shown[1].text.contains(message), qPrintable(dialogs.shown[1].text));
        QCOMPARE(dialogs.shown[1].icon, dialogs::Icon::Error);
        // In the conflict row item 1's brand still reaches the file, because item 1 was not
        // changed elsewhere; in the other two rows nothing is written.
        QCOMPARE(fileHas(path, "<Marca>Boa</Marca>"), written);
        // In every row some change stays pending, at least item 2's price, so the next save can
        // try again.
        QVERIFY(f.tables().hasPendingChanges());
        // A reconcile failure lets the action go on; an exchange error stops it.
        QCOMPARE(QApplication::focusWidget(), written ? static_cast<QWidget *>(f.itemsGrid())
                                                      : f.findChild<QLineEdit *>("PropostaEdit"));

        // Once the fault is gone, the next save writes what is pending.
        if (fault == "moved")
            QFile::rename(QString::fromStdString(path + ".x"), QString::fromStdString(path));
        ::chmod(path.c_str(), 0644);
        // Rewriting the proposal with no brand on item 2 puts the file back the way this window
        // loaded it, which removes the conflict. The chmod above runs in every row, which restores
        // the mode after the read-only case.
        if (fault == "conflict")
            install.writeProposal();
        // Cleared so that texts() below sees only the second save's dialogs.
        dialogs.shown.clear();
        dialogs.answers << dialogs::Button::Yes;
        f.SalveBtnClick();
        // Only the confirmation this time, with no error.
        QCOMPARE(dialogs.texts(), QStringList{"Confirma a GRAVAÇÃO?"});
        QVERIFY(!f.tables().hasPendingChanges());
        QVERIFY(fileHas(path, "<Valor>4</Valor>"));
    }

    // Rows combine a person type, a number and the action that triggers the save. An empty message
    // means the number is valid and gets saved.
    void aWrongCpfOrCnpjIsNeverSaved_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::newRow("CNPJ, Salvar") << "J"
                                      << "11.222.333/0001-80"
                                      << "salvar"
                                      << "CNPJ inválido";
        QTest::newRow("CPF, closing with Yes") << "F"
                                               << "123.456.789-00"
                                               << "close"
                                               << "CPF inválido";
        // With an empty type the number is still checked as a CNPJ, and this one is rejected.
        QTest::newRow("no person type, loading another file with Yes") << ""
                                                                       << "11.222.333/0001-80"
                                                                       << "load"
                                                                       << "CNPJ inválido";
        // J demands a CNPJ, so a CPF that is valid as a CPF (the last row saves it as one) is
        // rejected as a CNPJ here.
        QTest::newRow("a CPF for a company, printing with Yes") << "J"
                                                                << "529.982.247-25"
                                                                << "print"
                                                                << "CNPJ inválido";
        QTest::newRow("right CPF, Salvar") << "F"
                                           << "529.982.247-25"
                                           << "salvar"
                                           << "";
    }
    // Every way of saving, whether Salvar, closing, loading another file or printing, has to run
    // the same CPF/CNPJ check before writing.
    void aWrongCpfOrCnpjIsNeverSaved()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, number);
        QFETCH(QString, path);
        QFETCH(QString, message);
        Install install;
        const std::string original = install.writeProposal();
        ScriptedDialogs dialogs;
        // Created on the heap with delete-on-close turned off, so close() can be called and the
        // form inspected afterwards; it is deleted by hand at the end.
        auto *f = new TMainForm(install.env());
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        load(*f, install.proposalPath());
        // The supplier window closed by its close box leaves its edits in the record.
        f->cdsLicitacao().setText(fields::Tipo, tipo.toStdString());
        f->cdsLicitacao().setText(fields::CNPJCPF, number.toStdString());
        // A price edit makes sure there is pending work, so close, load and print all offer to
        // save.
        f->cdsItens().setFloat(fields::Valor, 4);
        // Should a preview open all the same, it is closed.
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(500);
        // Yes answers the save question; Ok is there for the warning that may follow.
        dialogs.answers << dialogs::Button::Yes << dialogs::Button::Ok;
        if (path == "salvar") {
            f->SalveBtnClick();
        } else if (path == "close") {
            // Closing returns false when the number is rejected, so the window and its pending
            // work stay.
            QCOMPARE(f->close(), message.isEmpty());
        } else if (path == "load") {
            ItemSpec other = item("9", "1");
            writeFile((install.dir.path() + "/b.xml").toStdString(),
                      proposalFile(propostaXml({other})));
            dialogs.files << install.dir.path() + "/b.xml";
            f->BuscaBtnClick();
            // After a rejected save the old proposal is still loaded, so the current item is 1; a
            // load that went ahead would show item 9 from b.xml.
            QCOMPARE(f->cdsItens().value(fields::Item).asInteger(), message.isEmpty() ? 9 : 1);
        } else {
            f->ImprimirbtnClick();
        }
        if (message.isEmpty()) {
            QCOMPARE(dialogs.texts(), QStringList{"Confirma a GRAVAÇÃO?"});
            // Only the valid CPF row reaches this branch; the number is saved exactly as typed,
            // punctuation included.
            QVERIFY(fileHas(install.proposalPath(), number.toStdString()));
        } else {
            // Salvar says it before its question; the others after Yes.
            QCOMPARE(dialogs.shown.size(), path == "salvar" ? 1 : 2);
            QCOMPARE(dialogs.shown.last().text, message);
            QCOMPARE(dialogs.shown.last().caption, QString("ATENÇÃO"));
            // A rejected number leaves the file byte for byte as it was, and the work stays
            // pending.
            QCOMPARE(readFile(install.proposalPath()), original);
            QVERIFY(f->tables().hasPendingChanges());
        }
        delete f;
    }

    // The conflict message names the record and the local change. For the price row: item 2 has
    // quantity 3, so Valor 4,00 gives Valor Total 12,00.
    void aConflictSaysWhichRecordAndWhatTheChangeWas_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("an item's price") << "price"
                                         << "item 2: Valor 4,00; Valor Total 12,00";
        QTest::newRow("an item deleted") << "delete"
                                         << "item 2: exclusão do item";
        QTest::newRow("the supplier's name") << "name"
                                             << "a proposta: Nome \"Nova Razão\"";
    }
    // In each row the local change and the outside change hit the same record: item 2 for price
    // and deletion, the proposal record for the name.
    void aConflictSaysWhichRecordAndWhatTheChangeWas()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);
        Install install;
        const std::string original = install.writeProposal();
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposalPath());
        if (change == "name") {
            // The record holds CP-1252 text, so the UTF-8 literal with its "ã" is converted first.
            f.cdsLicitacao().setText(fields::Nome, utf8ToCp1252("Nova Razão"));
        } else {
            // Row 1 is item 2, the record the outside change below also touches.
            f.cdsItens().moveTo(1);
            if (change == "price")
                f.cdsItens().setFloat(fields::Valor, 4);
            else
                f.cdsItens().remove();
        }
        // Another program changes the same record meanwhile.
        if (change == "name") {
            std::string other = original;
            // 10 is the length of "Prefeitura". The outside program changes proposal-level text,
            // so it conflicts with the name edited here. The original must contain that word, or
            // find returns npos.
            other.replace(other.find("Prefeitura"), 10, "Prefeitura Municipal");
            writeFile(install.proposalPath(), other);
        } else {
            install.writeProposal("Outra");
        }
        dialogs.answers << dialogs::Button::Yes;
        f.SalveBtnClick();
        // The confirmation comes first; the conflict report is dialog 1.
        QCOMPARE(dialogs.shown.size(), 2);
        const QString text = dialogs.shown[1].text;
        QVERIFY2(text.startsWith("Registro não encontrado ou alterado por outro usuário.\n"),
                 qPrintable(text));
        // The record line follows a newline, after the fixed first sentence.
        QVERIFY2(text.contains("\n" + line), qPrintable(text));
        QVERIFY(f.tables().hasPendingChanges());
    }

    // The proposal must save even when the settings file or the grid layout file cannot be
    // written.
    void unwritableSettingsOrLayoutAreReportedAndThePricesStillSave_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("message");
        QTest::newRow("settings file") << "settings"
                                       << "Não foi possível gravar o arquivo de configurações \"";
        QTest::newRow("dbgrid.cfg taken by a folder")
            << "layout"
            << "Não foi possível gravar o arquivo de layout da grade \"";
    }
    // The dialog order checked below shows that the settings and layout are written, and fail,
    // before the question is asked.
    void unwritableSettingsOrLayoutAreReportedAndThePricesStillSave()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, message);
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposalPath());
        // A plain file named config keeps the settings folder from being created. A folder named
        // dbgrid.cfg keeps the layout file from being written.
        if (blocked == "settings")
            writeFile((install.dir.path() + "/config").toStdString(), "a file, not a folder");
        else
            QDir().mkpath(install.exe("dbgrid.cfg"));
        f.cdsItens().setFloat(fields::Valor, 4);
        // Ok dismisses the error, then Yes confirms the save, in the order the dialogs appear.
        dialogs.answers << dialogs::Button::Ok << dialogs::Button::Yes;
        f.SalveBtnClick();
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY2(dialogs.shown[0].text.startsWith(message), qPrintable(dialogs.shown[0].text));
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
        QCOMPARE(dialogs.shown[1].text, QString("Confirma a GRAVAÇÃO?"));
        // Nothing is left pending, and the price is in the file despite the earlier error.
        QVERIFY(!f.tables().hasPendingChanges());
        QVERIFY(fileHas(install.proposalPath(), "<Valor>4</Valor>"));
    }

    // Closing with pending work asks Yes/No/Cancel. What happens next depends on the answer and on
    // how the save that follows ends.
    void closingOffersToSavePendingWork_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        QTest::newRow("Yes saves and closes") << "yes" << true << true;
        QTest::newRow("No closes without saving") << "no" << true << false;
        QTest::newRow("Cancel keeps the window and the work") << "cancel" << false << false;
        QTest::newRow("Yes with the file gone stays open") << "yes-moved" << false << false;
        QTest::newRow("Yes with a conflict shows it and closes") << "yes-conflict" << true << true;
    }
    // Same window setup as in aWrongCpfOrCnpjIsNeverSaved: heap, delete-on-close off, deleted at
    // the end.
    void closingOffersToSavePendingWork()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        auto *f = new TMainForm(install.env());
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        load(*f, install.proposalPath());
        f->cdsItens().moveTo(1);
        f->cdsItens().setFloat(fields::Valor, 9);
        f->cdsItens().moveTo(0);
        f->cdsItens().setText(fields::Marca, "Boa");
        // Row 0 gets a 7 typed into Valor and the editor is left open, so the close must commit
        // that edit before saving.
        typePriceInGrid(*f, "7"); // still in the cell editor when closing
        const std::string path = install.proposalPath();
        // A removed file makes the save after Yes fail, and the window stays open. A conflicting
        // rewrite lets it report and close.
        if (answer == "yes-moved")
            QFile::remove(QString::fromStdString(path));
        if (answer == "yes-conflict")
            install.writeProposal("Outra");
        // Maps the row's answer to the button; both yes-moved and yes-conflict answer Yes.
        dialogs.answers << (answer == "no"       ? dialogs::Button::No
                            : answer == "cancel" ? dialogs::Button::Cancel
                                                 : dialogs::Button::Yes);
        const bool result = f->close();
        QCOMPARE(result, closed);
        // The question always comes first, whatever the answer.
        QCOMPARE(dialogs.shown[0].text, QString("As Alterações não foram Salvas, Deseja Salvar?"));
        const QList<dialogs::Button> yesNoCancel{dialogs::Button::Yes, dialogs::Button::No,
                                                 dialogs::Button::Cancel};
        QCOMPARE(dialogs.shown[0].buttons, yesNoCancel);
        QCOMPARE(fileHas(path, "<Marca>Boa</Marca>"), written);
        // The 7 from the open editor is written only when a save succeeded; item 2's Valor 9 is
        // written too, but only the typed one is checked.
        QCOMPARE(fileHas(path, "<Valor>7</Valor>"), written);
        if (answer == "yes-conflict") {
            QCOMPARE(dialogs.shown.size(), 2);
            QVERIFY(dialogs.shown[1].text.startsWith(
                "Registro não encontrado ou alterado por outro usuário."));
            // The conflict is reported on item 2, whose brand was changed outside while its price
            // was changed here.
            QVERIFY(dialogs.shown[1].text.contains("\nitem 2: Valor 9,00"));
        }
        // A window that stays open keeps all its pending work.
        if (!closed)
            QVERIFY(f->tables().hasPendingChanges());
        delete f;
    }

    // Without edits, closing asks nothing but still writes grids.ini, the column widths file.
    void closingWithoutChangesAsksNothing()
    {
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, install.proposalPath());
        QVERIFY(f.close());
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(QFile::exists(install.exe("grids.ini")));
    }

    // A folder where grids.ini should be gets reported twice, on reading at start and on writing
    // at close, and neither report blocks the close.
    void anUnwritableWidthsFileStillCloses()
    {
        Install install;
        // The install has no proposal; the form is only built and closed.
        QDir().mkpath(install.exe("grids.ini")); // a folder where the file should be
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        // Said when the widths are read at start, and when they are written.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, "Não foi possível ler o arquivo de layout da grade \"" +
                                            install.exe("grids.ini") +
                                            "\": não é um arquivo comum.");
        QVERIFY(f.close());
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].text, "Não foi possível gravar o arquivo de layout da grade \"" +
                                            install.exe("grids.ini") +
                                            "\": não é um arquivo comum.");
    }

    // Settings and layout files that are no regular file, or beyond their
    // size limit, never keep the program from starting: it says which file
    // and why, and starts on the designed choices and layout.
    void unreadableSettingsAndLayoutFilesAreReportedAtStart_data()
    {
        // Each of the three files is tried as a named pipe (not on Windows) and as a file over the
        // size limit.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("why");
        for (const char *file : {"settings", "dbgrid.cfg", "grids.ini"}) {
#ifndef Q_OS_WIN // Windows has no named pipes among its files
            QTest::addRow("%s as a pipe", file) << file << true << "não é um arquivo comum";
#endif
            // A sparse file of 5 × 1024 × 1024 bytes is reported as 5 MB against the 4 MB limit.
            QTest::addRow("%s too large", file)
                << file << false << "tem 5 MB, mais que o limite de 4 MB";
        }
    }
    void unreadableSettingsAndLayoutFilesAreReportedAtStart()
    {
        QFETCH(QString, file);
        QFETCH(bool, pipe);
        QFETCH(QString, why);
        Install install;
        QDir().mkpath(install.dir.path() + "/config");
        // The settings live at settingsPath; the two layout files sit beside the executable.
        const QString path = file == "settings" ? install.settingsPath() : install.exe(file);
#ifndef Q_OS_WIN
        std::unique_ptr<windowsupport::Fifo> fifo;
        if (pipe) {
            // The pipe must be made before the form starts; made() checks that it was created.
            fifo = std::make_unique<windowsupport::Fifo>(path);
            QVERIFY(fifo->made());
        } else
#endif
        {
            // Sparse, so the size is over the limit without writing 5 MB of data.
            QVERIFY(windowsupport::makeSparseFile(path, 5 * 1024 * 1024));
        }
        ScriptedDialogs dialogs;
        {
            TMainForm f(install.env());
#ifndef Q_OS_WIN
            if (fifo)
                QVERIFY2(!fifo->blockedAReader(), "the program waited on the pipe");
#endif
            QCOMPARE(dialogs.texts().size(), 1);
            const QString what =
                file == "settings" ? "o arquivo de configurações" : "o arquivo de layout da grade";
            QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
            QCOMPARE(dialogs.shown[0].text,
                     QString("Não foi possível ler %1 \"%2\": %3.").arg(what, path, why));
            // Starting on the designed defaults: choices 0, Valor at position 4, and a width of 30
            // for column 0.
            QCOMPARE(f.decimalChoice(), 0);
            QCOMPARE(f.valueChoice(), 0);
            QCOMPARE(f.itemsModel()->columns()[4].field, QString("Valor"));
            QCOMPARE(f.itemsModel()->columns()[0].width, 30);
            // Closing writes the widths: a file that cannot be read is not
            // replaced, and the closing goes on.
            dialogs.shown.clear();
            QVERIFY(f.close());
            // Only grids.ini is written at close, so only its row repeats the report. Settings and
            // dbgrid.cfg are written by Salvar, not by closing.
            QCOMPARE(dialogs.shown.size(), file == "grids.ini" ? 1 : 0);
        }
        // The unreadable file is left alone: the pipe is still no regular file, and the large file
        // keeps its exact size.
        QCOMPARE(QFileInfo(path).isFile(), !pipe);
        if (!pipe)
            QCOMPARE(QFileInfo(path).size(), 5 * 1024 * 1024);
    }

    // Nothing the program writes is left half-written under its name: a
    // file size limit cuts the layout file short, and the old one stays.
    void aLayoutFileCutShortLeavesTheOldOne()
    {
#ifdef Q_OS_WIN
        // The test relies on a file size limit, which this platform does not have.
        QSKIP("Windows has no file size limit to stand for a full disk");
#else
        Install install;
        // "kept" is the old layout file, which must survive a failed write.
        writeFile(install.exe("dbgrid.cfg").toStdString(), "kept");
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        // Whatever start reported about the old file is dropped, so only the save's dialogs are
        // counted.
        dialogs.shown.clear();
        // Files written while this object lives are capped at 64 bytes, which cuts the new layout
        // short.
        const windowsupport::FileSizeLimit limit(64);
        f.SalveBtnClick();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown[0].text.startsWith(
                     "Não foi possível gravar o arquivo de layout da grade \"" +
                     install.exe("dbgrid.cfg") + "\": "),
                 qPrintable(dialogs.shown[0].text));
        // The old content is still there after the failed write.
        QCOMPARE(readFile(install.exe("dbgrid.cfg").toStdString()), std::string("kept"));
        // No other file with dbgrid in its name, hidden ones included, is left behind after the
        // failure.
        QCOMPARE(QDir(install.exe("")).entryList({"*dbgrid*"}, QDir::Files | QDir::Hidden),
                 QStringList{"dbgrid.cfg"});
#endif
    }

    // The column order and widths written by Salvar and by closing are read back by a new window
    // on the same install.
    void layoutSurvivesTwoStarts()
    {
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        {
            TMainForm f(install.env());
            load(f, install.proposalPath());
            QHeaderView *header = f.itemsGrid()->horizontalHeader();
            // Moving the header section also reorders the model, so position 4 now holds
            // ValorTotal, as checked just below.
            header->moveSection(5, 4); // ValorTotal before Valor
            // Column 1 is widened to 200.
            header->resizeSection(1, 200);
            QCOMPARE(f.itemsModel()->columns()[4].field, QString("ValorTotal"));
            // Salvar writes the order to dbgrid.cfg, and closing writes the widths.
            f.SalveBtnClick();
            QVERIFY(f.close());
        }
        TMainForm g(install.env());
        // A clean start, with nothing reported about the saved files.
        QVERIFY(dialogs.shown.isEmpty());
        const auto &cols = g.itemsModel()->columns();
        QCOMPARE(cols[4].field, QString("ValorTotal"));
        QCOMPARE(cols[5].field, QString("Valor"));
        QCOMPARE(cols[1].width, 200);
        // The width is applied to the grid itself, not only stored in the model.
        QCOMPARE(g.itemsGrid()->columnWidth(1), 200);
        // Unit mode: the typed price is Valor, wherever it stands.
        QVERIFY(g.itemsGrid()->isEditablePosition(5));
        QVERIFY(cols[4].readOnly);
    }

    // Which column is editable comes from the field it shows, not from its position, and not from
    // a flag in the layout file.
    void pricingRulesFollowTheirFieldsWhereverTheColumnsStand()
    {
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        {
            // Marca dragged to the front, so every column behind it moved on.
            TMainForm f(install.env());
            load(f, install.proposalPath());
            f.itemsGrid()->horizontalHeader()->moveSection(6, 0);
            f.SalveBtnClick();
            QVERIFY(f.close());
        }
        // A layout file that says Quantidade is editable.
        const QString cfg =
            QString::fromStdString(readFile(install.exe("dbgrid.cfg").toStdString()));
        // A layout line holds tab-separated values: header, field, width, colour, then a flag. The
        // test swaps the trailing 1 for 0 to make Quantidade editable, so 1 is the read-only
        // setting.
        const QString qtde = "Qtde\tQuantidade\t60\t#ffffe1\t";
        QVERIFY(cfg.contains(qtde + "1"));
        writeFile(install.exe("dbgrid.cfg").toStdString(),
                  QString(cfg).replace(qtde + "1", qtde + "0").toStdString());

        TMainForm g(install.env());
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        load(g, install.proposalPath());
        ItemsModel *m = g.itemsModel();
        ItemsGrid *grid = g.itemsGrid();
        // Finds the field's current position, then asks the grid whether that position is
        // editable; a missing field counts as not editable.
        auto editable = [m, grid](const char *field) {
            for (int p = 0; p < m->columnCount(); ++p)
                if (m->columns()[p].field == field)
                    return grid->isEditablePosition(p);
            return false;
        };
        QCOMPARE(m->columns()[4].field, QString(fields::Qtde));
        // Value mode 0 lets the unit price be typed, mode 1 the total. Quantity is never editable,
        // whatever the file says.
        for (int mode : {0, 1}) {
            g.setValueChoice(mode);
            g.ApplyValueMode();
            QVERIFY(!editable(fields::Qtde));
            QCOMPARE(editable(fields::Valor), mode == 0);
            QCOMPARE(editable(fields::ValorTotal), mode == 1);
        }
        // Item 1 asks for a brand, item 2 does not.
        QVERIFY(editable(fields::Marca));
        grid->setFocus();
        // Row 1 is item 2, which asks no brand. Column 4 is Qtde, which puts the focus on the
        // quantity cell for the key clicks below.
        grid->setCurrentIndex(m->index(1, 4));
        QVERIFY(!editable(fields::Marca));
        // Typing on the quantity changes nothing, and the layout saved now
        // has it read-only again.
        QTest::keyClick(QApplication::focusWidget(), '9');
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Quantity 3 is unchanged after typing 9 and Return, and no change is pending.
        QCOMPARE(g.cdsItens().asFloat(fields::Qtde), 3.0);
        QVERIFY(!g.tables().hasPendingChanges());
        g.SalveBtnClick();
        // Saving writes the quantity back as read-only, with the flag at 1 again.
        QVERIFY(QString::fromStdString(readFile(install.exe("dbgrid.cfg").toStdString()))
                    .contains(qtde + "1"));
    }

    // grids.ini stores the widths by position as COLUNA[n]=width, whatever column stands there,
    // and a hidden column does not lose its width.
    void widthsGoByPositionAndHiddenColumnsKeepTheirs()
    {
        Install install;
        install.writeProposal();
        ScriptedDialogs dialogs;
        {
            // A run with the brand column shown, its columns moved but not saved.
            TMainForm f(install.env());
            load(f, install.proposalPath());
            f.itemsGrid()->horizontalHeader()->resizeSection(6, 300);
            // Moving Item to position 1 puts the former column 1 at position 0, and that column is
            // widened to 333.
            f.itemsGrid()->horizontalHeader()->moveSection(0, 1);
            f.itemsGrid()->horizontalHeader()->resizeSection(0, 333);
            // Closing saves only the widths, not the moved order, since Salvar is not used.
            QVERIFY(f.close());
        }
        QVERIFY(fileHas(install.exe("grids.ini").toStdString(), "COLUNA[6]=300"));
        {
            // A run without a proposal: the brand column hidden.
            TMainForm f(install.env());
            // Hiding Marca and closing still leaves COLUNA[6]=300 in grids.ini.
            f.itemsModel()->column(6).visible = false;
            f.itemsGrid()->applyColumnLayout();
            QVERIFY(f.close());
        }
        QVERIFY(fileHas(install.exe("grids.ini").toStdString(), "COLUNA[6]=300"));
        TMainForm g(install.env());
        // The order was not saved; the width of position 0 was.
        QCOMPARE(g.itemsModel()->columns()[0].field, QString("Item"));
        // On the next start Item is back at position 0 and takes position 0's saved width of 333.
        QCOMPARE(g.itemsModel()->columns()[0].width, 333);
        QCOMPARE(g.itemsModel()->columns()[6].width, 300);
    }

    // A second window on a file another window holds says so and goes on; a
    // window that closed, or a program that ended without closing, holds
    // nothing.
    void aSecondWindowOnTheSameFileSaysSo()
    {
        // The exact warning the second window on a held file shows.
        const QString said = "Este arquivo já está aberto em outra janela do Orcavix; as duas "
                             "podem gravar, e cada gravação junta as alterações da outra.";
        Install install;
        install.writeProposal();
        const QString path = QString::fromStdString(install.proposalPath());
        const QString link = install.dir.path() + "/atalho.xml";
        // A symlink gives the same file a second name; the check must tell that it is the same
        // file.
        QVERIFY(QFile::link(path, link));
        ScriptedDialogs dialogs;
        auto first = std::make_unique<TMainForm>(install.env());
        load(*first, path);
        // Loading the same file again in the same window shows nothing.
        load(*first, path); // loaded again in the same window: no other window
        QCOMPARE(dialogs.texts(), QStringList{});
        auto second = std::make_unique<TMainForm>(install.env());
        load(*second, link); // the same file by another name
        QCOMPARE(dialogs.texts(), QStringList{said});
        QCOMPARE(second->cdsItens().recordCount(), 2);

        // With the first window gone the second one still holds the file, so the third one is
        // warned.
        first.reset(); // the second window still holds the file
        auto third = std::make_unique<TMainForm>(install.env());
        load(*third, path);
        QCOMPARE(dialogs.texts(), QStringList({said, said}));

        // What a window holds, as a program killed meanwhile would leave it.
        const QDir marks(install.env().openFilesFolder);
        // The first mark file in the folder; its content is kept before the windows close and
        // remove their marks.
        const QString mark = marks.filePath(marks.entryList(QDir::Files).first());
        QByteArray left = testsupport::readFile(mark.toStdString()).c_str();
        second.reset();
        third.reset();
        // Closing every window leaves the marks folder empty.
        QCOMPARE(marks.entryList(QDir::Files), QStringList{});
        QProcess ended;
        // Runs "true" only to obtain the number of a process that has already ended.
        ended.start("true", {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        // The first line is replaced with the ended process's number and the rest from the first
        // newline on is kept, which imitates the mark of a program killed without closing.
        left = QByteArray::number(pid) + left.mid(left.indexOf('\n'));
        testsupport::writeFile(mark.toStdString(), left.toStdString());
        TMainForm fourth(install.env());
        load(fourth, path);
        // A mark whose process has ended is ignored, so no third warning appears.
        QCOMPARE(dialogs.texts(), QStringList({said, said}));
    }

    // Each row damages the layout files in a different way. The expected widths show what is still
    // applied, given defaults of 30 for column 0 and 45 for column 2.
    void damagedLayoutFilesAreReportedAtStart_data()
    {
        QTest::addColumn<QString>("dbgrid");
        QTest::addColumn<QString>("gridsIni");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("width0");
        QTest::addColumn<int>("width2");
        // A foreign column file is reported, and the COLUNA[0]=99 from grids.ini is not applied
        // either: column 0 stays at 30.
        QTest::newRow("foreign column file") << "object Columns: TDBGridColumns\n"
                                             << "[MAINFORM]\nCOLUNA[0]=99\n"
                                             << "O arquivo de layout da grade" << 30 << 45;
        QTest::newRow("a column missing") << "ORCAVIX-COLUNAS 1\nItem\tItem\t30\t#ffffe1\t1\t1\n"
                                          << ""
                                          << "o conjunto de colunas está incompleto" << 30 << 45;
        // The widths before the bad entry are applied and the ones after it are not: column 0 gets
        // 40, while column 2 keeps 45 instead of 50.
        QTest::newRow("width not a number")
            << ""
            << "[MAINFORM]\nCOLUNA[0]=40\nCOLUNA[1]=largo\nCOLUNA[2]=50\n"
            << "'largo' não é um número inteiro." << 40 << 45;
    }
    void damagedLayoutFilesAreReportedAtStart()
    {
        QFETCH(QString, dbgrid);
        QFETCH(QString, gridsIni);
        QFETCH(QString, message);
        QFETCH(int, width0);
        QFETCH(int, width2);
        Install install;
        // An empty string in a row means that file is not written at all.
        if (!dbgrid.isEmpty())
            writeFile(install.exe("dbgrid.cfg").toStdString(), dbgrid.toStdString());
        if (!gridsIni.isEmpty())
            writeFile(install.exe("grids.ini").toStdString(), gridsIni.toStdString());
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        // One report per start, whichever file is damaged.
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown[0].text.contains(message), qPrintable(dialogs.shown[0].text));
        const auto &cols = f.itemsModel()->columns();
        // The designed seven columns are kept, with Valor at position 4.
        QCOMPARE(cols.size(), 7);
        QCOMPARE(cols[0].width, width0);
        QCOMPARE(cols[2].width, width2);
        QCOMPARE(cols[4].field, QString("Valor"));
    }
};

// Builds the application and runs each slot in turn. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSaveClose)
#include "test_save_close.moc"
