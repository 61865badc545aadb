// Numbers and dates on screen and paper: a real locale decides them; where
// the environment states none, they are Brazilian like every other text.
#include "desktop/desktop_locale.h"
#include "tool_run.h"

#include <QDate>
#include <QStandardPaths>
#include <QTest>

using desktoplocale::LocaleEnvironment;

// Qt Test data-driven cases in two layers: chosenLocale checks only the decision made from four
// environment values, and the tool test checks the printed PDF of a real tool run.
class TestDesktopLocale : public QObject
{
    Q_OBJECT

private slots:
    void chosenLocale_data();
    void chosenLocale();
    void toolPrintsBrazilianFormsWithoutALocale_data();
    void toolPrintsBrazilianFormsWithoutALocale();
};

// Rows read LC_ALL, LC_NUMERIC, LC_TIME, LANG. A named LC_ALL outranks the other three, and C,
// POSIX, C.UTF-8 and C.utf8 count as no locale. If nothing real is named, the answer is pt_BR. If
// one real locale covers both numbers and dates, no answer comes back. If only one category is
// real, that locale is the answer.
void TestDesktopLocale::chosenLocale_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcNumeric");
    QTest::addColumn<QString>("lcTime");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("chosen"); // empty: the desktop's own choice stands
    auto row = [](const char *name, const char *all, const char *numeric, const char *time,
                  const char *lang, const char *chosen) {
        QTest::newRow(name) << all << numeric << time << lang << chosen;
    };
    // Unset and every C or POSIX spelling give pt_BR, so a bare session prints Brazilian forms
    // rather than the C locale's English.
    row("nothing set", "", "", "", "", "pt_BR");
    row("LANG=C", "", "", "", "C", "pt_BR");
    row("LANG=POSIX", "", "", "", "POSIX", "pt_BR");
    row("LANG=C.UTF-8", "", "", "", "C.UTF-8", "pt_BR");
    row("LANG=C.utf8", "", "", "", "C.utf8", "pt_BR");
    row("LC_ALL=C over a real LANG", "C", "", "", "en_US.UTF-8", "pt_BR");
    row("LC_ALL=POSIX over LC_NUMERIC", "POSIX", "de_DE.UTF-8", "", "", "pt_BR");
    // A real locale yields no choice, even when it is pt_BR itself. The desktop's own settings
    // then decide.
    row("LANG=en_US.UTF-8", "", "", "", "en_US.UTF-8", "");
    row("LANG=pt_BR.UTF-8", "", "", "", "pt_BR.UTF-8", "");
    row("LANG=de_DE.UTF-8", "", "", "", "de_DE.UTF-8", "");
    row("LC_ALL=de_DE.UTF-8 over LANG=C", "de_DE.UTF-8", "", "", "C", "");
    // Both categories are named, so neither needs filling in and nothing is chosen, although LANG
    // is unset.
    row("LC_NUMERIC and LC_TIME set, LANG unset", "", "en_US.UTF-8", "de_DE.UTF-8", "", "");
    // One category named: the other follows it, not the C locale's English.
    row("LC_NUMERIC only", "", "de_DE.UTF-8", "", "", "de_DE.UTF-8");
    // LANG=C counts as nothing, so LC_NUMERIC is the only real locale and it is returned for both
    // categories.
    row("LC_NUMERIC over LANG=C", "", "en_US.UTF-8", "", "C", "en_US.UTF-8");
    row("LC_TIME only", "", "", "pt_PT.UTF-8", "C.UTF-8", "pt_PT.UTF-8");
    // LC_NUMERIC=C counts as unnamed. LANG's en_US is the single real locale, and it is chosen so
    // that numbers follow it instead of C.
    row("LC_NUMERIC=C under a real LANG", "", "C", "", "en_US.UTF-8", "en_US.UTF-8");
}

void TestDesktopLocale::chosenLocale()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcNumeric);
    QFETCH(QString, lcTime);
    QFETCH(QString, lang);
    QFETCH(QString, chosen);
    // Fields are given positionally in the order lcAll, lcNumeric, lcTime, lang, so that order
    // must match LocaleEnvironment's members.
    const auto result = desktoplocale::chosenLocale(LocaleEnvironment{
        lcAll.toStdString(), lcNumeric.toStdString(), lcTime.toStdString(), lang.toStdString()});
    // value_or("") turns "no choice" into the empty string that the chosen column uses for it.
    QCOMPARE(QString::fromStdString(result.value_or("")), chosen);
}

void TestDesktopLocale::toolPrintsBrazilianFormsWithoutALocale_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    // The expected date is the day the data rows are built, in the Brazilian dd/MM/yyyy form. For
    // example, 5 March of a year prints as 05/03/yyyy.
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    QTest::newRow("LC_ALL=C") << QStringList{"LC_ALL=C", "LANG=en_US.UTF-8"} << "1.450,000"
                              << today;
    QTest::newRow("nothing set") << QStringList{} << "1.450,000" << today;
    QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << "1.450,000" << today;
    // Under a real en_US locale the price takes comma thousands and a point decimal. The date
    // takes Qt's US short format.
    QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << "1,450.000"
                                      << QLocale(QLocale::English, QLocale::UnitedStates)
                                             .toString(QDate::currentDate(), QLocale::ShortFormat);
}

// The tool's PDF end to end: the price and the printing date as pdftotext
// reads them.
void TestDesktopLocale::toolPrintsBrazilianFormsWithoutALocale()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, number);
    QFETCH(QString, date);
    // A missing pdftotext makes the test fail, not skip.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext is needed (scripts/deps.sh test installs poppler-utils)");
    QTemporaryDir dir;
    const QString proposal =
        testsupport::copyInto(dir, QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml", "p.xml");
    const QString edits =
        testsupport::writeBytes(dir.filePath("edits.json"),
                                R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 1450}])");
    // The first run rewrites item 1's Valor to 1450. The second run then prints that price, and in
    // Brazilian form it reads 1.450,000 with three decimals.
    const auto applied = testsupport::runTool({"apply", proposal, edits}, testsupport::ToolStart{});
    QVERIFY2(applied.exitCode == 0, applied.err.constData());

    // Only what a fresh session has, and the locale variables of the row.
    QProcessEnvironment env;
    // The child environment starts empty. Only these three variables are copied, and only when
    // set, so the test runner's own LANG or LC_* never reaches the tool.
    for (const char *name : {"PATH", "HOME", "XDG_RUNTIME_DIR"})
        if (qEnvironmentVariableIsSet(name))
            env.insert(name, qEnvironmentVariable(name));
    // The offscreen platform lets the tool run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString &v : variables)
        env.insert(v.section('=', 0, 0), v.section('=', 1));
    testsupport::ToolStart start;
    start.environment = env;
    const QString pdf = dir.filePath("p.pdf");
    const auto printed = testsupport::runTool({"pdf", proposal, pdf}, start);
    QVERIFY2(printed.exitCode == 0, printed.err.constData());

    QProcess text;
    // -layout keeps the page's line layout, and "-" sends the text to standard output, where it is
    // read below.
    text.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(out.contains(number), qPrintable(out));
    // The date is only accepted directly after the "Data/Hora: " label, so a date elsewhere on the
    // page does not match.
    QVERIFY2(out.contains("Data/Hora: " + date), qPrintable(out));
}

QTEST_MAIN(TestDesktopLocale)
#include "test_desktop_locale.moc"
