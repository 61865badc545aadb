// What a supplier gets besides the form: the user guide behind F1 (its own
// window, every link leading somewhere, all in Portuguese, "Sobre" reachable
// from it) and the priced example proposal installed beside the empty one.
#include "app/help_window.h"
#include "app/main_form.h"
#include "proposal/rules/proposal_check.h"
#include "proposal/tables/field_names.h"
#include "resources/version.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/tool_run.h"
#include "tests/window_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using namespace orcavix;
using windowsupport::child;

namespace {

QList<HelpWindow *> helpWindows()
{
    QList<HelpWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<HelpWindow *>(w))
            found << help;
    return found;
}

// The guide's links and anchors as the browser reads them.
struct Anchors
{
    QStringList hrefs;
    QSet<QString> names;
};

// Walks every text fragment of every block. It puts each fragment's href into hrefs, in document
// order with duplicates kept, and each anchor name into names. A link can then be matched to its
// target by dropping its leading '#'.
Anchors anchorsOf(const QTextDocument &doc)
{
    Anchors a;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.anchorHref().isEmpty())
                a.hrefs << f.anchorHref();
            for (const QString &name : f.anchorNames())
                a.names.insert(name);
        }
    return a;
}

// A guide of its own, as F1 makes it, for the tests of its contents.
struct Guide
{
    // Declared before window so it is built first. Members are initialised in declaration order,
    // and window's initialiser passes owner's address to HelpWindow::showFor.
    QWidget owner;
    HelpWindow *window = HelpWindow::showFor(&owner);
    QTextDocument &document() const { return *window->browser()->document(); }
};

// Both paths rest on the ORCAVIX_EXAMPLES macro, so the examples are read from the folder the
// build names, not from the working directory.
const QString Example = QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml";
const QString Priced = QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo_preenchida.xml";

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    // F1 must open exactly one non-modal top-level guide, and the main window must still take
    // typing while it is open. F1 again must raise the same guide, and Escape must hide it,
    // leaving the main window up and no message shown.
    void f1OpensOneGuideBesideTheMainWindowAndEscClosesIt()
    {
        windowsupport::AppFolder install;
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // The key goes to a field of the form, as when a user presses it while typing a path.
        QTest::keyClick(child<QLineEdit>(f, "PropostaEdit"), Qt::Key_F1);
        QCOMPARE(helpWindows().size(), 1);
        HelpWindow *help = helpWindows().first();
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), QString("Ajuda do Orcavix"));
        QVERIFY(help->isWindow());
        QCOMPARE(help->windowModality(), Qt::NonModal);
        QVERIFY(QTest::qWaitForWindowActive(help));
        // Not modal: the main window still takes typing while the guide is open.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto *path = child<QLineEdit>(f, "PropostaEdit");
        path->setFocus();
        QTest::keyClicks(path, "abc");
        QCOMPARE(path->text(), QString("abc"));
        // F1 again brings the same guide back, not a second one.
        QTest::keyClick(path, Qt::Key_F1);
        // Comparing against a list holding only the first pointer shows that no second guide was
        // made.
        QCOMPARE(helpWindows(), QList<HelpWindow *>{help});
        QVERIFY(QTest::qWaitForWindowActive(help));
        QTest::keyClick(help->browser(), Qt::Key_Escape);
        QVERIFY(!help->isVisible());
        QVERIFY(f.isVisible());
        QVERIFY(dialogs.shown.isEmpty());
    }

    void aboutIsReachableFromTheGuide()
    {
        ScriptedDialogs dialogs;
        Guide guide;
        // The click must give exactly one box: information icon, an OK button alone, and text that
        // begins with the version line built from kVersion followed by a newline.
        child<QPushButton>(*guide.window, "AboutButton")->click();
        QCOMPARE(dialogs.shown.size(), 1);
        const dialogs::Message &m = dialogs.shown[0];
        QCOMPARE(m.caption, QString("Sobre o Orcavix"));
        QCOMPARE(m.icon, dialogs::Icon::Information);
        QCOMPARE(m.buttons, QList<dialogs::Button>{dialogs::Button::Ok});
        QVERIFY2(m.text.startsWith("Orcavix versão " + QString::fromUtf8(orcavix::kVersion) + "\n"),
                 qPrintable(m.text));
        // Each phrase is also the failure message, so a missing one names itself.
        for (const char *words : {"licença MIT", "proposta", "licitação", "imprime"})
            QVERIFY2(m.text.contains(QString::fromUtf8(words)), words);
    }

    void everyLinkOfTheGuideLeadsToItsSection()
    {
        Guide guide;
        const Anchors a = anchorsOf(guide.document());
        // The contents list alone links twelve sections.
        QVERIFY2(a.hrefs.size() >= 12, qPrintable(a.hrefs.join(' ')));
        // Every href must be a fragment inside the guide whose name, without the '#', is among the
        // collected anchor names. An outside link or a dangling one fails with the href in the
        // message.
        for (const QString &href : a.hrefs) {
            QVERIFY2(href.startsWith('#'), qPrintable(href + ": leaves the guide"));
            QVERIFY2(a.names.contains(href.mid(1)), qPrintable(href + ": no such section"));
        }
        // Following one shows its section: the view scrolls down to it.
        QTextBrowser *b = guide.window->browser();
        // The view starts at the top, so a positive scroll value after setSource shows that the
        // jump moved to the section.
        QCOMPARE(b->verticalScrollBar()->value(), 0);
        b->setSource(QUrl("#recusada"));
        QVERIFY(b->verticalScrollBar()->value() > 0);
    }

    void tabWalksTheGuideLinks()
    {
        Guide guide;
        QTextBrowser *b = guide.window->browser();
        QVERIFY(QTest::qWaitForWindowActive(guide.window));
        b->setFocus();
        QStringList reached;
        // Each Tab must move the browser's cursor onto the next link while focus stays in the
        // browser. The href in the cursor's char format records which link was reached.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(b, Qt::Key_Tab);
            QVERIFY(b->hasFocus());
            reached << b->textCursor().charFormat().anchorHref();
        }
        QCOMPARE(reached, QStringList({"#abrir", "#precos", "#marcas"}));
    }

    void theGuideIsPortuguese()
    {
        Guide guide;
        const QString text = guide.document().toPlainText();
        QVERIFY2(text.contains("Quando a gravação é recusada"), qPrintable(text.left(200)));
        // The word boundaries keep short English words from matching inside Portuguese ones. Every
        // match is gathered so a failure lists them all.
        static const QRegularExpression english(
            "\\b(the|and|of|to|with|this|that|you|your|are|click|press|open|save|print|"
            "help|window|file|error|cannot|not|is)\\b",
            QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        for (auto it = english.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
    }

    void searchFindsTextAndSaysWhenItIsNotThere()
    {
        Guide guide;
        QVERIFY(QTest::qWaitForWindowActive(guide.window));
        auto *search = child<QLineEdit>(*guide.window, "SearchEdit");
        // Ctrl+F is sent to the window, not the field, and must move focus into SearchEdit.
        QTest::keyClick(guide.window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->hasFocus());
        search->setText("disco está cheio");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(guide.window->browser()->textCursor().selectedText(), QString("disco está cheio"));
        const int first = guide.window->browser()->textCursor().position();
        // The next one, then round from the end to the first again.
        QTest::keyClick(search, Qt::Key_F3);
        const int second = guide.window->browser()->textCursor().position();
        QVERIFY(second > first);
        QTest::keyClick(search, Qt::Key_F3);
        QCOMPARE(guide.window->browser()->textCursor().position(), first);
        search->setText("planilha eletrônica quântica");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(child<QLabel>(*guide.window, "SearchResult")->text(), QString("Não encontrado"));
        // A failed search shows the label text and leaves the cursor on the last match found.
        QCOMPARE(guide.window->browser()->textCursor().position(), first);
    }

    // The example with every item priced and the supplier's data: what the
    // program's own tool makes from the empty example and its edits file,
    // and a proposal the check finds nothing in. After changing either, make
    // it again: copy proposta_exemplo.xml to proposta_exemplo_preenchida.xml
    // and run `orcavix-tool apply proposta_exemplo_preenchida.xml
    // preencher_exemplo.json` in examples/.
    void pricedExampleIsTheEmptyOneFilledByTheTool()
    {
        QTemporaryDir dir;
        // The empty example is copied into a temporary folder so the tool edits the copy, not the
        // installed file. The result must then equal the priced example byte for byte.
        const QString made = testsupport::copyInto(dir, Example, "feita.xml");
        const testsupport::ToolRun run = testsupport::runTool(
            {"apply", made, QString(ORCAVIX_EXAMPLES) + "/preencher_exemplo.json"});
        // On failure the tool's standard error is printed.
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(testsupport::readBytes(made), testsupport::readBytes(Priced));
    }

    void pricedExampleLoadsWithEveryItemPricedAndPassesTheCheck()
    {
        testsupport::Workspace ws;
        ws.writeProposal(testsupport::readFile(Priced.toStdString()));
        TablePair pair;
        ws.provider.open(pair);
        QCOMPARE(pair.header().recordCount(), 1);
        Table &items = pair.items();
        QCOMPARE(items.recordCount(), 20);
        int brands = 0;
        // Every item row needs a positive unit price and a total. Each row whose InformarMarca is
        // "V" must carry a brand, and at least one such row must exist so the brand rule is really
        // tried.
        for (items.first(); !items.eof(); items.next()) {
            const QString item = QString::fromStdString(items.asString(fields::Item));
            QVERIFY2(!items.isNull(fields::Valor) && items.asFloat(fields::Valor) > 0,
                     qPrintable(item));
            QVERIFY2(!items.isNull(fields::ValorTotal), qPrintable(item));
            if (items.asString(fields::InformarMarca) == "V") {
                QVERIFY2(!items.asString(fields::Marca).empty(), qPrintable(item));
                ++brands;
            }
        }
        QVERIFY(brands > 0);
        QCOMPARE(pair.header().asString(fields::CNPJCPF), std::string("11.222.333/0001-81"));
        QStringList findings;
        // The check's findings are turned into text so a failure prints them; the list must be
        // empty.
        for (const Finding &f : checkProposal(pair))
            findings << QString::fromStdString(f.text);
        QCOMPARE(findings, QStringList());
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
