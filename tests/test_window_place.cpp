// The windows fit the screen they open on and come back where they were left.
// The window tests run on a 1366 × 768 screen at the scale of QT_SCALE_FACTOR
// (ctest runs them at 1, 1.5 and 2, and on 1024 × 768 at 1.5 and 2).
#include "app/main_form.h"
#include "desktop/settings_file.h"
#include "printing/relatorio_form.h"
#include "scripted_dialogs.h"
#include "testsupport.h"
#include "widgets/window_place.h"
#include "window_support.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using testsupport::item;
using windowsupport::child;

namespace {

// Checks how windows are placed, first with bare rectangles through windowplace::firstPlace and
// windowplace::stillFits, then with real windows on the screen that main() sets up. The window
// tests build a Windows fixture. It writes a proposal into a temporary install folder and opens
// the main window on it. The supplier window and the preview are made from that main window. Frame
// is the frame around a client area: 8 pixels at the left, right and bottom, and 31 on top.
const QMargins Frame(8, 31, 8, 8);

// A proposal, with the supplier's data filled in (every command is offered)
// or not yet (the warning points at "Dados do Fornecedor").
std::string proposalFor(bool supplierData)
{
    std::string p = testsupport::propostaXml({item("1"), item("2")}, "Fornecedor");
    if (!supplierData)
        return testsupport::proposalFile(p);
    // Replaces the first empty <field></field> in the XML with the value. If that empty element is
    // absent, find gives npos and std::string::replace throws std::out_of_range, so this relies on
    // propostaXml writing these fields empty.
    auto fill = [&](const std::string &field, const std::string &value) {
        const std::string empty = "<" + field + "></" + field + ">";
        p.replace(p.find(empty), empty.size(), "<" + field + ">" + value + "</" + field + ">");
    };
    fill("Tipo", "J");
    fill("CNPJCPF", "11.222.333/0001-81");
    fill("Microempresa", "V");
    return testsupport::proposalFile(p);
}

// Members are initialized in declaration order, so install must stay above proposal, whose path is
// built from install.dir. They are destroyed in reverse order, so main goes before dialogs and
// install.
struct Windows
{
    windowsupport::AppFolder install;
    // Records the message boxes the program shows; tests read shown for their count, text and
    // icon.
    ScriptedDialogs dialogs;
    QString proposal = install.dir.path() + "/proposta.xml";
    std::unique_ptr<TMainForm> main;

    // With supplierData false the proposal keeps its supplier fields empty, for the row that
    // expects the warning label.
    explicit Windows(bool supplierData = true)
    {
        testsupport::writeFile(proposal.toStdString(), proposalFor(supplierData));
        openMain();
    }
    // Also used to reopen the main window: make_unique builds the new window before the assignment
    // destroys the previous one. windowsComeBackWhereTheyWereLeft closes the old window before
    // calling this.
    void openMain()
    {
        main = std::make_unique<TMainForm>(install.env());
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        windowsupport::load(*main, proposal);
    }
    // The supplier window or the preview, opened from the main window as
    // its buttons open them, not yet shown.
    std::unique_ptr<QDialog> dialog(const QString &name)
    {
        // Any name other than "supplier" gives the preview.
        if (name == "supplier")
            return std::make_unique<TFornecedorForm>(*main, main.get());
        auto preview = std::make_unique<TRelatorioForm>(main.get());
        preview->ProposalFile = proposal;
        preview->setMappingDirectory(install.dir.path() + "/exe");
        preview->setWindowPlaces(main->windowPlaces());
        return preview;
    }
    QString settings() const
    {
        // Reads the settings file as it is on disk now, so the tests see what the windows wrote,
        // with its key order and line breaks.
        return QString::fromStdString(testsupport::readFile(install.settingsPath().toStdString()));
    }
};

// Where `w` lies in screen coordinates.
QRect onScreen(const QWidget &w)
{
    // mapToGlobal(0,0) is the client area's top-left, so the rect leaves out the window frame.
    return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

// Each named control is shown, lies within `window`'s client area and
// covers none of the others (the designed totals touch the pictures' top).
void verifyInView(QWidget &window, const QStringList &names)
{
    // The window's own client rect in screen coordinates, which every control must lie within.
    const QRect client = onScreen(window);
    QList<QRect> placed;
    for (const QString &name : names) {
        auto *w = child<QWidget>(window, name.toLatin1().constData());
        QVERIFY2(w->isVisible(), qPrintable(name));
        const QRect r = onScreen(*w);
        // The failure message gives the control's screen rect and the client size, in the form
        // "SalveBtn at 300,700 90×25 beyond 894×446".
        QVERIFY2(client.contains(r), qPrintable(QStringLiteral("%1 at %2,%3 %4×%5 beyond %6×%7")
                                                    .arg(name)
                                                    .arg(r.x())
                                                    .arg(r.y())
                                                    .arg(r.width())
                                                    .arg(r.height())
                                                    .arg(client.width())
                                                    .arg(client.height())));
        // Each control is compared with every earlier one, and the current one is shrunk by 2
        // pixels on each side, so small overlaps pass. For example, a label placed earlier covers
        // rows 0–99 and a picture starts at row 99. Shrunk, the picture starts at row 101, so the
        // shared row is allowed.
        for (int i = 0; i < placed.size(); ++i)
            QVERIFY2(!placed[i].intersects(r.adjusted(2, 2, -2, -2)),
                     qPrintable(name + " covers " + names[i]));
        // placed[i] belongs to names[i], since one rect is appended per name, in order.
        placed << r;
    }
}

} // namespace

class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the designed client size, a screen's available area, the centre to open over
    // and the expected client rect. A centred result is offset by (size−1)/2. For example,
    // 683−(905−1)/2=231 and 364−(603−1)/2=63.
    void firstPlaceFitsTheArea_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("expected");
        // Available areas of screens less a 40-pixel taskbar, in the
        // logical pixels a scale gives.
        const QSize main(905, 603);
        QTest::newRow("1366×768 at 100 %: as designed, centred")
            << main << QRect(0, 0, 1366, 728) << QPoint(683, 364) << QRect(231, 63, 905, 603);
        // At 905×603 the window is too large for 910×485, so the client becomes the area less
        // Frame: 910−16=894 by 485−39=446. It sits at Frame's offsets, 8,31.
        QTest::newRow("1366×768 at 150 %: shrunk to the area")
            << main << QRect(0, 0, 910, 485) << QPoint(455, 242) << QRect(8, 31, 894, 446);
        QTest::newRow("1366×768 at 200 %")
            << main << QRect(0, 0, 683, 364) << QPoint(341, 182) << QRect(8, 31, 667, 325);
        // Only the width is too large here. It becomes 1024−16=1008 at x 8, while the height keeps
        // 587, centred at 364−(587−1)/2=71.
        QTest::newRow("1024×768 at 100 %: the preview narrows")
            << QSize(1032, 587) << QRect(0, 0, 1024, 728) << QPoint(512, 364)
            << QRect(8, 71, 1008, 587);
        QTest::newRow("1024×768 at 150 %")
            << main << QRect(0, 0, 682, 485) << QPoint(341, 242) << QRect(8, 31, 666, 446);
        QTest::newRow("1024×768 at 200 %")
            << main << QRect(0, 0, 512, 364) << QPoint(256, 182) << QRect(8, 31, 496, 325);
        // Centred over x 1300, the frame would end at 909+783+8=1700, past 1366. So the window
        // moves left until its frame ends at the edge: 1366−8−783=575. Its top is
        // 300−(368−1)/2=117.
        QTest::newRow("over a parent near the right edge: moved in")
            << QSize(783, 368) << QRect(0, 0, 1366, 728) << QPoint(1300, 300)
            << QRect(575, 117, 783, 368);
        // Areas need not start at 0. Centred over 2326, the left edge is 2326−391=1935, inside the
        // second monitor's range of 1366 to 3286.
        QTest::newRow("a second monitor right of the first")
            << QSize(783, 368) << QRect(1366, 0, 1920, 1040) << QPoint(2326, 520)
            << QRect(1935, 337, 783, 368);
    }
    void firstPlaceFitsTheArea()
    {
        QFETCH(QSize, wanted);
        QFETCH(QRect, area);
        QFETCH(QPoint, centre);
        QFETCH(QRect, expected);
        const QRect placed = windowplace::firstPlace(wanted, centre, area, Frame);
        QCOMPARE(placed, expected);
        // Besides matching exactly, each result must fit its area once Frame is added.
        QVERIFY(area.contains(placed.marginsAdded(Frame)));
    }

    // stillFits gives back the saved rect when it fits, and nothing otherwise. A saved client rect
    // fits only if, with Frame added, it lies wholly inside a single area.
    void keptPlaceOnlyWhereItStillFits_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<bool>("fits");
        const QRect laptop(0, 0, 1366, 728), right(1366, 0, 1920, 1040);
        QTest::newRow("on its screen") << QRect(100, 80, 905, 603) << QList{laptop} << true;
        QTest::newRow("on the second monitor")
            << QRect(1500, 100, 1200, 800) << QList{laptop, right} << true;
        QTest::newRow("on a monitor no longer attached")
            << QRect(1500, 100, 1200, 800) << QList{laptop} << false;
        QTest::newRow("larger than the screen now (a scale raised)")
            << QRect(0, 31, 1358, 904) << QList{QRect(0, 0, 910, 485)} << false;
        // With its frame the bottom is at 31+700+8=739, past the area's 728.
        QTest::newRow("taller than the screen with its frame")
            << QRect(8, 31, 905, 700) << QList{laptop} << false;
        // The rect spans x 1000 to 1799 and crosses the border at 1366, so it fails even though
        // every pixel is on some screen.
        QTest::newRow("across two monitors")
            << QRect(1000, 100, 800, 600) << QList{laptop, right} << false;
        // The frame's top would be at −20−31=−51.
        QTest::newRow("partly above the screen")
            << QRect(100, -20, 905, 603) << QList{laptop} << false;
        // A 0×0 rect fails even though its position is on the screen.
        QTest::newRow("empty") << QRect(100, 100, 0, 0) << QList{laptop} << false;
    }
    void keptPlaceOnlyWhereItStillFits()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, areas);
        QFETCH(bool, fits);
        const std::optional<QRect> kept = windowplace::stillFits(saved, areas, Frame);
        // When the rect fits, the result must be the saved rect itself, neither moved nor resized.
        QCOMPARE(kept.has_value(), fits);
        if (fits)
            QCOMPARE(*kept, saved);
    }

    // At 150 % and 200 % the designed windows are larger than the screen.
    void windowsOpenWithinTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("inView");
        // In view where the screen is at least 600 pixels wide at its
        // scale; narrower, the sheet buttons give way and the preview's
        // toolbar scrolls.
        QTest::addColumn<QStringList>("inViewWhenWide");
        QTest::newRow("main") << "main"
                              << QStringList{"SalveBtn",       "Imprimirbtn",  "FornecedorBtn",
                                             "ExitBtn",        "rdgDecimais",  "rdgValor",
                                             "QtdeTotalLabel", "DBText1",      "ValorTotalLabel",
                                             "DBText2",        "PropostaEdit", "BuscaBtn"}
                              << QStringList{"PlanilhaBtn", "ConferirBtn"};
        QTest::newRow("main before the supplier's data")
            << "main without supplier"
            << QStringList{"lblAlerta",   "FornecedorBtn",   "ExitBtn",
                           "rdgDecimais", "rdgValor",        "QtdeTotalLabel",
                           "DBText1",     "ValorTotalLabel", "DBText2"}
            << QStringList{"PlanilhaBtn", "ConferirBtn"};
        QTest::newRow("supplier") << "supplier"
                                  << QStringList{"GuardarPadraoBtn", "SalvarBtn", "ExitBtn"}
                                  << QStringList{};
        QTest::newRow("preview") << "preview" << QStringList{"btnImprimir", "qrprvwPadrao"}
                                 << QStringList{"btnZoomMinus", "btnFechar", "btnExportarPdf"};
    }
    void windowsOpenWithinTheScreen()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, inView);
        QFETCH(QStringList, inViewWhenWide);
        // Only the "main without supplier" row writes a proposal without supplier data.
        Windows w(window != "main without supplier");
        std::unique_ptr<QDialog> dialog;
        QWidget *shown = w.main.get();
        if (!window.startsWith("main")) {
            dialog = w.dialog(window);
            shown = dialog.get();
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown));
        }
        // The area is in logical pixels at the test's scale; for example, a 1366-pixel-wide screen
        // at scale 2 is 683 wide.
        const QRect available = shown->screen()->availableGeometry();
        const auto where = [&] {
            const QRect f = shown->frameGeometry();
            return QString("%1,%2 %3×%4 on %5×%6")
                .arg(f.x())
                .arg(f.y())
                .arg(f.width())
                .arg(f.height())
                .arg(available.width())
                .arg(available.height());
        };
        // The whole frame must fit, not only the client rect; where() puts both sizes in the
        // failure message.
        QVERIFY2(available.contains(shown->frameGeometry()), qPrintable(where()));
        // The preview opens maximized; its restored size fits as well.
        QVERIFY(available.contains(shown->normalGeometry()));
        // At 1366×768 and scale 1.5 the area is about 910 wide, so the wide-only controls are
        // checked too. At 1024×768 and scale 2 it is 512, and they are not.
        if (available.width() >= 600)
            inView += inViewWhenWide;
        verifyInView(*shown, inView);
        // Where the screen is large enough, the window is as designed.
        const QSize designed = window.startsWith("main") ? QSize(905, 603)
                               : window == "supplier"    ? QSize(783, 368)
                                                         : QSize(1032, 587);
        // Only a screen of at least 1100×700 logical pixels, such as 1366×768 at scale 1, is asked
        // for the exact designed size.
        if (available.width() >= 1100 && available.height() >= 700)
            QCOMPARE(shown->normalGeometry().size(), designed);
    }

    // Closed and opened again, a window comes back where it was, in the
    // state it was; the place is in the settings file.
    void windowsComeBackWhereTheyWereLeft_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QString>("section");
        // Each window gets a normal row and a maximized row; section is the settings group its
        // place is expected under.
        for (const char *window : {"main", "supplier", "preview"}) {
            const QString section =
                QString("Janela") + (QString(window) == "main"       ? "Principal"
                                     : QString(window) == "supplier" ? "Fornecedor"
                                                                     : "Impressao");
            QTest::addRow("%s", window) << window << false << section;
            QTest::addRow("%s maximized", window) << window << true << section;
        }
    }
    void windowsComeBackWhereTheyWereLeft()
    {
        QFETCH(QString, window);
        QFETCH(bool, maximized);
        QFETCH(QString, section);
        Windows w;
        const QRect left(20, 30, 460, 330);
        auto leave = [&](QWidget &shown) {
            // showNormal comes first so that setGeometry sets the restored place. Maximizing
            // afterwards leaves that place beneath the maximized window.
            shown.showNormal();
            shown.setGeometry(left);
            // QTRY_COMPARE waits for the window system to apply the geometry before the window is
            // maximized or closed.
            QTRY_COMPARE(shown.geometry(), left);
            if (maximized) {
                shown.showMaximized();
                QTRY_VERIFY(shown.isMaximized());
            }
            QVERIFY(shown.close());
        };
        auto verifyBack = [&](QWidget &shown) {
            // normalGeometry is compared even for a maximized window, because the place beneath it
            // must come back as well.
            QCOMPARE(shown.isMaximized(), maximized);
            QCOMPARE(shown.normalGeometry(), left);
        };
        if (window == "main") {
            leave(*w.main);
            w.openMain();
            verifyBack(*w.main);
        } else {
            // The dialog is reopened as a new object. Reassigning dialog destroys the closed one,
            // so the place must come from what was kept.
            auto dialog = w.dialog(window);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            leave(*dialog);
            dialog = w.dialog(window);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            verifyBack(*dialog);
        }
        const QString kept = w.settings();
        // The section must hold the client rect, not the frame, with these keys in this order and
        // Maximizada as 1 or 0.
        QVERIFY2(kept.contains(QString("[%1]\nEsquerda=20\nTopo=30\nLargura=460\nAltura=330\n"
                                       "Maximizada=%2\n")
                                   .arg(section)
                                   .arg(maximized ? 1 : 0)),
                 qPrintable(kept));
        // Neither saving nor reopening may show any message.
        QVERIFY(w.dialogs.shown.isEmpty());
    }

    // A settings file that cannot be written is said once, and the windows
    // close all the same.
    void aPlaceThatCannotBeKeptIsSaidOnce()
    {
        Windows w;
        // The settings file's folder is a file: nothing can be written there.
        QVERIFY(QDir(w.install.dir.path() + "/config").removeRecursively());
        testsupport::writeFile((w.install.dir.path() + "/config").toStdString(), "x");
        // The supplier window is opened and closed twice and then the main window is closed.
        // Across these closes, exactly one message may appear.
        for (int i = 0; i < 2; ++i) {
            auto dialog = w.dialog("supplier");
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            QVERIFY(dialog->close());
        }
        QVERIFY(w.main->close());
        QCOMPARE(w.dialogs.shown.size(), 1);
        // The message names the settings path and then gives a reason after ": ", so only its
        // start is compared.
        QVERIFY2(w.dialogs.shown[0].text.startsWith(
                     "Não foi possível gravar o arquivo de configurações \"" +
                     w.install.settingsPath() + "\": "),
                 qPrintable(w.dialogs.shown[0].text));
        QCOMPARE(w.dialogs.shown[0].icon, dialogs::Icon::Error);
    }

    // A place kept for a monitor no longer attached, or for a screen that
    // has since become too small, gives way to the centred first size.
    void aPlaceThatNoLongerFitsIsPassedOver_data()
    {
        QTest::addColumn<QRect>("kept");
        QTest::newRow("monitor gone") << QRect(2000, 100, 600, 400);
        QTest::newRow("larger than the screen") << QRect(0, 31, 3000, 2000);
    }
    void aPlaceThatNoLongerFitsIsPassedOver()
    {
        QFETCH(QRect, kept);
        windowsupport::AppFolder install;
        // The file holds only the JanelaPrincipal section, with the row's rect and Maximizada=0.
        QDir().mkpath(install.dir.path() + "/config");
        testsupport::writeFile(install.settingsPath().toStdString(),
                               QString("[JanelaPrincipal]\nEsquerda=%1\nTopo=%2\nLargura=%3\n"
                                       "Altura=%4\nMaximizada=0\n")
                                   .arg(kept.x())
                                   .arg(kept.y())
                                   .arg(kept.width())
                                   .arg(kept.height())
                                   .toStdString());
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QRect available = f.screen()->availableGeometry();
        // The 600-wide rect at x 2000 lies beyond any tested screen width (1366 or 1024), and
        // 3000×2000 is larger than any tested area. So the kept place is passed over: the window
        // fits, its width differs from the kept one, and it is centred.
        QVERIFY(available.contains(f.frameGeometry()));
        QVERIFY(f.width() != kept.width());
        // Centring allows one pixel of difference, from halving an odd or even width.
        QVERIFY(qAbs(f.geometry().center().x() - available.center().x()) <= 1);
        // Passing over a kept place shows no message.
        QVERIFY(dialogs.shown.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // A laptop's screen, 1366 × 768 unless ORCAVIX_TEST_SCREEN gives
    // another ("1024x768"); QT_SCALE_FACTOR gives its scale.
    const QStringList size =
        qEnvironmentVariable("ORCAVIX_TEST_SCREEN", QStringLiteral("1366x768")).split('x');
    // A value that does not split into two parts at x, such as "1366", ends the run with status 2
    // before any test starts.
    if (size.size() != 2)
        return 2;
    // dir lives until main returns, so the config file stays in place while the tests run.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    // Describes one screen at the origin with 96 DPI and a device pixel ratio of 1.
    // windowFrameMargins gives offscreen windows a frame, so frameGeometry and geometry differ.
    testsupport::writeFile(config.toStdString(),
                           QString(R"({"windowFrameMargins": true, "screens": [{"name": "laptop",
                               "x": 0, "y": 0, "width": %1, "height": %2,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                               .arg(size[0], size[1])
                               .toStdString());
    // QT_QPA_PLATFORM must be set before QApplication is built, because that is when the platform
    // plugin is chosen; the offscreen plugin reads its screens from configfile.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestWindowPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_place.moc"
