// What the programs do before their first window: the standard options, and
// Qt's own texts in Portuguese whatever the desktop language.
#include "app/translations.h"
#include "resources/version.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

// Each private slot runs as one test case; for a slot with a matching *_data slot, QTest first
// calls the data slot and then runs the test once for every row it added.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardOptionsNeedNoDisplay_data();
    void standardOptionsNeedNoDisplay();
    void standardButtonsArePortuguese_data();
    void standardButtonsArePortuguese();
    void fileDialogIsPortuguese();
};

void TestStartup::initTestCase()
{
    // The desktop speaks English here; Qt's texts must be Portuguese anyway.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // installQtPortuguese returns false when Qt's Portuguese catalogue cannot be loaded; a failure
    // in initTestCase skips every later case, so the button and dialog checks never compare
    // against English texts.
    QVERIFY2(translations::installQtPortuguese(*QCoreApplication::instance()),
             "Qt's translations are missing: install qt6-translations-l10n");
}

void TestStartup::standardOptionsNeedNoDisplay_data()
{
    // The two macros expand to the executables that QProcess starts below.
    const QString program = ORCAVIX_PROGRAM;
    const QString tool = ORCAVIX_TOOL;
    const QString version = QString::fromUtf8(orcavix::kVersion);
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    // Version rows require the whole first line, name, a space, kVersion and the newline; help
    // rows require only the Portuguese usage prefix, so the rest of the help text may change
    // freely.
    QTest::newRow("orcavix --version") << program << "--version"
                                       << "orcavix " + version + "\n";
    QTest::newRow("orcavix -v") << program << "-v"
                                << "orcavix " + version + "\n";
    QTest::newRow("orcavix --help") << program << "--help"
                                    << "Uso: orcavix ";
    QTest::newRow("orcavix -h") << program << "-h"
                                << "Uso: orcavix ";
    QTest::newRow("tool --version") << tool << "--version"
                                    << "orcavix-tool " + version + "\n";
    QTest::newRow("tool --help") << tool << "--help"
                                 << "Uso: orcavix-tool dump ";
}

void TestStartup::standardOptionsNeedNoDisplay()
{
    QFETCH(QString, executable);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QProcess process;
    // With the display variables and the platform override removed, a program that needed a window
    // system before handling the option could not exit normally, so a passing row shows the option
    // is answered first.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    process.setProcessEnvironment(env);
    process.start(executable, {option});
    // waitForFinished returns false after 30 seconds or when the process never started, such as
    // when the executable path is wrong.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Printing the actual output as the message shows what the program wrote when the prefix does
    // not match.
    QVERIFY2(out.startsWith(expected), qPrintable(out));
    // Anything at all on standard error, such as a Qt platform warning, fails the row.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
}

void TestStartup::standardButtonsArePortuguese_data()
{
    // The button is kept as an int and cast back to StandardButton in the test itself.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    // The expected texts keep the '&' that marks the mnemonic letter, since button text holds it
    // as written.
    QTest::newRow("yes") << int(QDialogButtonBox::Yes) << "&Sim";
    QTest::newRow("no") << int(QDialogButtonBox::No) << "&Não";
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << "Cancelar";
}

void TestStartup::standardButtonsArePortuguese()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto which = QDialogButtonBox::StandardButton(button);
    // The box holds only the requested standard button, so button(which) finds it.
    QDialogButtonBox box(which);
    QCOMPARE(box.button(which)->text(), text);
}

void TestStartup::fileDialogIsPortuguese()
{
    QFileDialog dialog;
    // This forces Qt's own widget dialog, whose child labels carry Qt's translated texts; a native
    // dialog has no such children to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // "lookInLabel" is the object name of the label inside Qt's widget-based file dialog.
    auto *lookIn = dialog.findChild<QLabel *>("lookInLabel");
    QVERIFY(lookIn);
    QCOMPARE(lookIn->text(), QString("Procurar em:"));
}

// QTEST_MAIN builds a QApplication, which the dialog and button box need.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
