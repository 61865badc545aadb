// The supplier's data kept between proposals: stored from one proposal,
// read back from the file, filled into another as pending changes.
#include "desktop/ini_file.h"
#include "desktop/supplier_defaults.h"
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/rules/supplier_profile.h"
#include "proposal/tables/field_names.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QSettings>
#include <QStringEncoder>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace orcavix;

namespace {

// The workspace, the tables opened from it and the proposal file's path live together and are
// handed out through unique_ptr, so nothing is copied or moved after open.
struct Opened
{
    testsupport::Workspace ws;
    TablePair pair;
    std::string file;
};

std::unique_ptr<Opened> openProposal()
{
    auto o = std::make_unique<Opened>();
    // writeProposal returns the written file's path, kept so a test can check later that the file
    // on disk did not change.
    o->file = o->ws.writeProposal(
        testsupport::proposalFile(testsupport::propostaXml({testsupport::item("1")})));
    o->ws.provider.open(o->pair);
    return o;
}

// A value for every field of the supplier window, some with accents and
// leading blanks.
SupplierProfile fullProfile()
{
    SupplierProfile p;
    // Each supplier window field gets its own name followed by accents, a semicolon and quotes,
    // converted to Windows-1252, so the INI round trip must keep all of them.
    for (const char *field : SupplierWindowFields)
        p.emplace_back(field, utf8ToCp1252(std::string(field) + " Açaí; \"x\""));
    // The value at index 3 keeps leading blanks, so saving and loading must not trim; later tests
    // take index 6 as Cidade, which ties them to SupplierWindowFields' order.
    p[0].second = utf8ToCp1252("Papelaria São João");
    p[3].second = "  120";
    return p;
}

} // namespace

class TestSupplierDefaults : public QObject
{
    Q_OBJECT

private slots:
    void storesOneProposalsDataAndFillsAnother();
    void fillingNeverReplacesWhatIsThere();
    void emptinessIgnoresBlanks();
    void nothingKeptGivesNothing();
    void unwritablePlaceFailsWithMessage();
    void dataKeptByEarlierVersionsReadsBack();
    void aFailedWriteLeavesWhatWasKept();
    void keptDataIsReadableByItsOwnerAlone_data();
    void keptDataIsReadableByItsOwnerAlone();
    void readsWhatWindowsEditorsWrite_data();
    void readsWhatWindowsEditorsWrite();
    void asksBeforeKeepingDoubtfulNumbers_data();
    void asksBeforeKeepingDoubtfulNumbers();
    void bothIniFilesReadByTheirOwnRules_data();
    void bothIniFilesReadByTheirOwnRules();
    void iniWriteAddsAKeyAfterItsSection();
};

void TestSupplierDefaults::keptDataIsReadableByItsOwnerAlone_data()
{
    // An empty 'before' writes nothing first, and its mode goes unused; the other rows leave a
    // file with looser rights that the save must replace.
    QTest::addColumn<QString>("before"); // what stands there first; empty: nothing
    QTest::addColumn<int>("mode");
    QTest::newRow("new file") << QString() << 0;
    QTest::newRow("readable by all") << "[Fornecedor]\nNome=Antiga\nBanco=001\n" << 0644;
    QTest::newRow("writable by all") << "[Outra]\nx=1\n" << 0666;
}

void TestSupplierDefaults::keptDataIsReadableByItsOwnerAlone()
{
#ifdef Q_OS_WIN
    QSKIP("the folder's permissions apply on Windows");
#else
    QFETCH(QString, before);
    QFETCH(int, mode);
    QTemporaryDir config;
    // In the "new file" row the orcavix folder does not exist yet, so the save has to create it.
    const QString path = config.filePath("orcavix/fornecedor.ini");
    if (!before.isEmpty()) {
        QDir().mkpath(config.filePath("orcavix"));
        testsupport::writeFile(path.toStdString(), before.toStdString());
        // The old file gets the row's mode first, so the check below shows the save does not keep
        // it.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
    saveSupplierDefaults({{fields::Nome, "Nova"}, {fields::CNPJCPF, "11.222.333/0001-81"}}, path);
    struct stat st
    {
    };
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // Masking with 07777 keeps the permission bits along with setuid, setgid and sticky; the
    // result must be owner read and write only, 0600, whatever stood before.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // Replaced whole: nothing of the old file stays.
    QCOMPARE(QString::fromStdString(testsupport::readFile(path.toStdString())),
             QString("[Fornecedor]\nNome=Nova\nCNPJCPF=11.222.333/0001-81\n"));
    // Hidden files are listed too, so no temporary or backup file may be left beside the saved
    // one.
    QCOMPARE(QDir(config.filePath("orcavix")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"fornecedor.ini"});
#endif
}

void TestSupplierDefaults::readsWhatWindowsEditorsWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // CRLF line endings, as Windows editors write them.
    const QByteArray text = "[Fornecedor]\r\nNome=Papelaria São João\r\nCidade=Brasília\r\n";
    QTest::newRow("UTF-8") << text;
    QTest::newRow("UTF-8 with a byte order mark") << "\xEF\xBB\xBF" + text;
    // The whole text is converted, so the reader must recognise bytes that are not valid UTF-8 as
    // Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray::fromStdString(utf8ToCp1252(text.toStdString()));
    // WriteBom puts the UTF-16LE byte order mark first, as Notepad's "Unicode" choice does.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 (Notepad's Unicode)") << QByteArray(utf16(QString::fromUtf8(text)));
}

void TestSupplierDefaults::readsWhatWindowsEditorsWrite()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir config;
    const QString path = config.filePath("fornecedor.ini");
    testsupport::writeFile(path.toStdString(), bytes.toStdString());
    const std::optional<SupplierProfile> kept = loadSupplierDefaults(path);
    QVERIFY(kept);
    // Kept values are in Windows-1252, so the expected ones are converted as well; SupplierProfile
    // compares in order, matching the file's Nome then Cidade.
    QCOMPARE(*kept, (SupplierProfile{{fields::Nome, utf8ToCp1252("Papelaria São João")},
                                     {fields::Cidade, utf8ToCp1252("Brasília")}}));
}

// One reading of INI lines, two rules on top: the settings files take
// names without case, values as written and the first section of a name;
// the supplier profile reads as QSettings does.
void TestSupplierDefaults::bothIniFilesReadByTheirOwnRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("setting"); // ini::read of Fornecedor/Nome; "-" for none
    QTest::addColumn<QString>("profile"); // the kept Nome; "-" for none
    // Each row gives the file text, then what ini::read returns and what the kept profile's Nome
    // is.
    QTest::newRow("plain") << QByteArray("[Fornecedor]\nNome=ACME\n") << "ACME"
                           << "ACME";
    // ini::read matches section and key without case; the profile loader does not, so it finds no
    // Nome.
    QTest::newRow("names in another case") << QByteArray("[fornecedor]\nNOME=ACME\n") << "ACME"
                                           << "-";
    // ini::read uses the first [Fornecedor], which has no Nome; the profile loader also reads the
    // later section of the same name.
    QTest::newRow("a second section of the name")
        << QByteArray("[Fornecedor]\nTipo=J\n[Outra]\nNome=X\n[Fornecedor]\nNome=ACME\n") << "-"
        << "ACME";
    QTest::newRow("a key given twice") << QByteArray("[Fornecedor]\nNome=A\nNome=B\n") << "A"
                                       << "A";
    // Lines starting with ';' or '#', a line with an empty key and a line without '=' are skipped,
    // and blanks and the CR around key and value are trimmed.
    QTest::newRow("comments and lines without a key")
        << QByteArray("[Fornecedor]\n;Nome=X\n# Nome=Y\n=Z\nsolta\n  Nome = ACME  \r\n") << "ACME"
        << "ACME";
    // ini::read returns the value as written, quotes and backslash included; the profile loader
    // drops the quotes and turns "\t" into a tab.
    QTest::newRow("quoted and escaped")
        << QByteArray("[Fornecedor]\nNome=\" A\\tB, C\"\n") << "\" A\\tB, C\""
        << " A\tB, C";
    QTest::newRow("before any section") << QByteArray("Nome=X\n[Fornecedor]\n") << "-"
                                        << "-";
}

void TestSupplierDefaults::bothIniFilesReadByTheirOwnRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, setting);
    QFETCH(QString, profile);
    QTemporaryDir dir;
    const QString path = dir.filePath("fornecedor.ini");
    testsupport::writeFile(path.toStdString(), text.toStdString());
    // value_or("-") lets a missing setting compare against the "-" of the row.
    QCOMPARE(ini::read(path, "Fornecedor", "Nome", "o arquivo").value_or("-"), setting);
    const std::optional<SupplierProfile> kept = loadSupplierDefaults(path);
    QString nome = "-";
    // Only the first pair is looked at: in every row where a Nome is kept it is the only key
    // there.
    if (kept && !kept->empty() && kept->front().first == fields::Nome)
        nome = QString::fromStdString(cp1252ToUtf8(kept->front().second));
    QCOMPARE(nome, profile);
}

// A key the section lacks goes after its last line that is not blank,
// comments included, and the rest of the file stays as it was.
void TestSupplierDefaults::iniWriteAddsAKeyAfterItsSection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    testsupport::writeFile(path.toStdString(), "[A]\nx=1\n; nota\n\n[B]\nY=2\n");
    // Section "a" matches [A] without case; x is replaced in place and takes the new case "X", and
    // z goes after "; nota", the last line that is not blank, ahead of the blank line.
    ini::write(path, "a", {{"z", "3"}, {"X", "4"}}, "o arquivo");
    // A section that does not exist is added at the end, after one blank line.
    ini::write(path, "C", {{"w", "5"}}, "o arquivo");
    QCOMPARE(QString::fromStdString(testsupport::readFile(path.toStdString())),
             QString("[A]\nX=4\n; nota\nz=3\n\n[B]\nY=2\n\n[C]\nw=5\n"));
}

void TestSupplierDefaults::asksBeforeKeepingDoubtfulNumbers_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("cep");
    QTest::addColumn<QString>("question"); // empty: kept without asking
    // The expected question is one sentence per doubtful number, CNPJ or CPF before CEP, then the
    // question; an empty string means no question.
    const QString cnpj = "O CNPJ informado não é válido. ";
    const QString cep = "O CEP informado não tem oito dígitos. ";
    const QString ask = "Guardar assim mesmo?";
    QTest::newRow("all right") << "J"
                               << "11.222.333/0001-81"
                               << "50010-230" << QString();
    // A number of blanks only and an empty CEP count as not given, so nothing is asked.
    QTest::newRow("blanks are not asked about") << "J"
                                                << "  "
                                                << "" << QString();
    QTest::newRow("CNPJ check digits") << "J"
                                       << "11.222.333/0001-82"
                                       << "50010230" << cnpj + ask;
    QTest::newRow("CNPJ short") << "J"
                                << "11.222.333/0001"
                                << "50010-230" << cnpj + ask;
    // With no person type the number is checked as a CNPJ, so a CPF that is right as a CPF is
    // still questioned.
    QTest::newRow("no person type: a CNPJ") << ""
                                            << "111.444.777-35"
                                            << "50010-230" << cnpj + ask;
    QTest::newRow("CPF check digits") << "F"
                                      << "111.444.777-36"
                                      << "50010-230"
                                      << "O CPF informado não é válido. " + ask;
    QTest::newRow("CPF right") << "F"
                               << "111.444.777-35"
                               << "50010-230" << QString();
    // "5001-023" has seven digits and "500102300" nine; "50010230" in the check-digit row has
    // eight without a hyphen and raises no CEP sentence.
    QTest::newRow("CEP short") << "J"
                               << "11.222.333/0001-81"
                               << "5001-023" << cep + ask;
    QTest::newRow("CEP long") << "J"
                              << "11.222.333/0001-81"
                              << "500102300" << cep + ask;
    QTest::newRow("both") << "J"
                          << "11222333000180"
                          << "5001" << cnpj + cep + ask;
}

void TestSupplierDefaults::asksBeforeKeepingDoubtfulNumbers()
{
    QFETCH(QString, tipo);
    QFETCH(QString, number);
    QFETCH(QString, cep);
    QFETCH(QString, question);
    const SupplierProfile profile = {{fields::Nome, "ACME"},
                                     {fields::CEP, cep.toStdString()},
                                     {fields::Tipo, tipo.toStdString()},
                                     {fields::CNPJCPF, number.toStdString()}};
    QCOMPARE(QString::fromStdString(questionBeforeKeeping(profile)), question);
}

void TestSupplierDefaults::dataKeptByEarlierVersionsReadsBack()
{
    // Earlier versions kept the data through QSettings' INI format.
    QTemporaryDir config;
    const QString path = config.filePath("fornecedor.ini");
    SupplierProfile profile = fullProfile();
    // A leading '@', commas, '=', a backslash, a trailing blank and a tab are all things QSettings
    // quotes or escapes in its INI format.
    profile[1].second = utf8ToCp1252("@Arroba, vírgula = igual\\barra ");
    profile[2].second = "tab\there";
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup("Fornecedor");
        for (const auto &[field, value] : profile)
            settings.setValue(QString::fromStdString(field),
                              QString::fromStdString(cp1252ToUtf8(value)));
        settings.endGroup();
    }
    const std::optional<SupplierProfile> kept = loadSupplierDefaults(path);
    QVERIFY(kept);
    QCOMPARE(*kept, profile);
    // And what is written now reads back in QSettings too.
    saveSupplierDefaults(profile, path);
    QCOMPARE(*loadSupplierDefaults(path), profile);
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup("Fornecedor");
    for (const auto &[field, value] : profile)
        QCOMPARE(settings.value(QString::fromStdString(field)).toString(),
                 QString::fromStdString(cp1252ToUtf8(value)));
}

void TestSupplierDefaults::aFailedWriteLeavesWhatWasKept()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no file size limit to stand for a full disk");
#else
    QTemporaryDir config;
    const QString path = config.filePath("fornecedor.ini");
    saveSupplierDefaults({{fields::Nome, "Antiga"}}, path);
    const std::string before = testsupport::readFile(path.toStdString());
    try {
        // While it lives, the limit, 10 bytes past the old file's size, stands for a full disk;
        // the full profile is longer, so the save must fail.
        const windowsupport::FileSizeLimit limit(before.size() + 10);
        saveSupplierDefaults(fullProfile(), path);
        QFAIL("no error");
    } catch (const Error &e) {
        // The message must begin with the Portuguese text naming the file in quotes, followed by a
        // colon and the reason.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                     "Não foi possível gravar os dados do fornecedor guardados \"" + path + "\": "),
                 e.what());
    }
    // The old bytes must stand unchanged and no partial or temporary file may remain in the
    // folder.
    QCOMPARE(testsupport::readFile(path.toStdString()), before);
    QCOMPARE(QDir(config.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"fornecedor.ini"});
#endif
}

void TestSupplierDefaults::storesOneProposalsDataAndFillsAnother()
{
    QTemporaryDir config;
    const QString path = config.filePath("orcavix/fornecedor.ini");
    const auto source = openProposal();
    Table &from = source->pair.header();
    // The source header gets the full profile, plus one field outside the supplier window.
    for (const auto &[field, value] : fullProfile())
        from.setText(field, value);
    from.setText(fields::Banco, "001"); // not in the supplier window: not kept
    // supplierProfileOf takes only the supplier window fields from the header, which is why Banco
    // never reaches the file.
    saveSupplierDefaults(supplierProfileOf(from), path);

    // What is on disk is plain UTF-8 text a user could read.
    const QString onDisk = QString::fromUtf8(testsupport::readFile(path.toStdString()));
    QVERIFY2(onDisk.contains("[Fornecedor]"), qPrintable(onDisk));
    QVERIFY2(onDisk.contains("Papelaria São João"), qPrintable(onDisk));
    QVERIFY2(!onDisk.contains("Banco"), qPrintable(onDisk));

    const std::optional<SupplierProfile> kept = loadSupplierDefaults(path);
    QVERIFY(kept);
    QCOMPARE(*kept, fullProfile());

    const auto target = openProposal();
    Table &to = target->pair.header();
    // The file's bytes are recorded to show later that filling changes nothing on disk.
    const std::string before = testsupport::readFile(target->file);
    QVERIFY(supplierFieldsEmpty(to));
    QVERIFY(!target->pair.hasPendingChanges());
    // fillSupplierFields returns how many fields it filled: all of them here, since the new
    // header's supplier fields are all empty.
    QCOMPARE(fillSupplierFields(to, *kept), int(SupplierWindowFields.size()));
    QCOMPARE(supplierProfileOf(to), fullProfile());
    QCOMPARE(to.asString(fields::Banco), std::string());
    // Ordinary pending changes: nothing written until a save.
    QVERIFY(to.isModified());
    QVERIFY(target->pair.hasPendingChanges());
    QCOMPARE(testsupport::readFile(target->file), before);
}

void TestSupplierDefaults::fillingNeverReplacesWhatIsThere()
{
    const auto o = openProposal();
    Table &header = o->pair.header();
    header.setText(fields::Nome, "Outro Fornecedor");
    header.post();
    QVERIFY(!supplierFieldsEmpty(header));
    // One fewer: Nome already holds text and is left as it is.
    QCOMPARE(fillSupplierFields(header, fullProfile()), int(SupplierWindowFields.size()) - 1);
    QCOMPARE(header.asString(fields::Nome), std::string("Outro Fornecedor"));
    // Cidade was empty, so it takes the profile's value, index 6 of fullProfile.
    QCOMPARE(header.asString(fields::Cidade), fullProfile()[6].second);
}

void TestSupplierDefaults::emptinessIgnoresBlanks()
{
    const auto o = openProposal();
    Table &header = o->pair.header();
    // Text of blanks only counts as empty.
    header.setText(fields::Complemento, "   ");
    QVERIFY(supplierFieldsEmpty(header));
    // Microempresa is a supplier window field, so "F" makes the header no longer empty.
    header.setText(fields::Microempresa, "F");
    QVERIFY(!supplierFieldsEmpty(header));
    // Fields the window does not show do not count.
    header.setText(fields::Microempresa, "");
    header.setText(fields::Conta, "12345-6");
    QVERIFY(supplierFieldsEmpty(header));
}

void TestSupplierDefaults::nothingKeptGivesNothing()
{
    QTemporaryDir config;
    const QString path = config.filePath("fornecedor.ini");
    // A file that does not exist gives no profile rather than an error.
    QVERIFY(!loadSupplierDefaults(path));
    SupplierProfile blank;
    // Nome holds only blanks and every other field is empty: the save still writes a file, but
    // loading it gives nothing because no value has text.
    for (const char *field : SupplierWindowFields)
        blank.emplace_back(field, field == std::string(fields::Nome) ? "  " : "");
    saveSupplierDefaults(blank, path);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(!loadSupplierDefaults(path));
}

void TestSupplierDefaults::unwritablePlaceFailsWithMessage()
{
    QTemporaryDir config;
    // A file where the folder should be: fails even for the superuser.
    testsupport::writeFile(config.filePath("orcavix").toStdString(), "not a folder");
    const QString path = config.filePath("orcavix/fornecedor.ini");
    try {
        saveSupplierDefaults(fullProfile(), path);
        QFAIL("no error");
    } catch (const Error &e) {
        // The message need only name the file.
        QVERIFY2(QString::fromUtf8(e.what()).contains("fornecedor.ini"), e.what());
    }
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so these cases need no display.
QTEST_GUILESS_MAIN(TestSupplierDefaults)
#include "test_supplier_defaults.moc"
