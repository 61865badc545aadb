// Files in folders whose names are not plain ASCII ("C:\Licitações"), and
// what a save does there: the same on every system, Windows included.
#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/table_pair.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <filesystem>

using namespace orcavix;
using testsupport::item;
using testsupport::proposalFile;
using testsupport::propostaXml;
using testsupport::readFile;
using testsupport::writeFile;

namespace fs = std::filesystem;

namespace {

// The names in a folder, UTF-8, sorted.
QStringList entries(const std::string &folder)
{
    // Each name goes through utf8Path and utf8String, so accented names come back in the same
    // UTF-8 spelling the tests compare against.
    QStringList names;
    for (const fs::directory_entry &e : fs::directory_iterator(utf8Path(folder)))
        names << QString::fromStdString(utf8String(e.path().filename()));
    // Sorted because directory order differs between file systems.
    names.sort();
    return names;
}

// Prices the first item and saves; the error, empty when the save wrote.
std::string priceAndSave(const XMLTransformProvider &provider, double price)
{
    try {
        TablePair pair;
        provider.open(pair);
        pair.items().setFloat(fields::Valor, price);
        pair.items().post();
        const SaveResult r = provider.applyUpdates(pair);
        // The save counts as failed if it did not write, reported any failure, or left changes
        // pending.
        if (!r.written || !r.failures.empty() || pair.hasPendingChanges())
            return "not written";
        return {};
    } catch (const Error &e) {
        // A thrown Error becomes the returned message, so the caller can print it with QVERIFY2.
        return e.what();
    }
}

} // namespace

class TestFilePaths : public QObject
{
    Q_OBJECT

private slots:
    void proposalInAnAccentedFolderIsReadAndSavedAgainAndAgain_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("Latin-1 letters") << QStringLiteral("Licitações");
        // Ω lies outside Windows-1252, so this name cannot survive a detour through that code
        // page.
        QTest::newRow("beyond Windows-1252") << QStringLiteral("Pregão Nº 5 – Ωmega");
    }
    void proposalInAnAccentedFolderIsReadAndSavedAgainAndAgain()
    {
        QFETCH(QString, folder);
        QTemporaryDir tmp;
        // toStdString yields UTF-8, so dir and path are UTF-8 byte strings from here on.
        const std::string dir = tmp.path().toStdString() + "/" + folder.toStdString();
        fs::create_directories(utf8Path(dir));
        // The mapping documents live in the accented folder too.
        XMLTransformProvider::ensureMappingDocuments(dir);
        const std::string path = dir + "/proposta.xml";
        writeFile(path, proposalFile(propostaXml({item("1"), item("2")})));
        XMLTransformProvider provider;
        provider.configure(dir, path);

        // The second save replaces a file the first one wrote.
        for (const double price : {3.0, 7.0}) {
            const std::string error = priceAndSave(provider, price);
            QVERIFY2(error.empty(), error.c_str());
            const std::string saved = readFile(path);
            QVERIFY(saved.find("<Valor>" + QString::number(price).toStdString() + "</Valor>") !=
                    std::string::npos);
            QVERIFY(saved.ends_with("</Licitacao>\n"));
        }
        // Exactly these three names remain, so neither save left a temporary file behind.
        QCOMPARE(entries(dir),
                 (QStringList{"datapacket_to_xml2.xtr", "proposta.xml", "xml_to_datapacket2.xtr"}));
    }

    void aReadOnlyFileIsRefusedBeforeAnythingIsWritten()
    {
        testsupport::Workspace ws;
        const std::string original = proposalFile(propostaXml({item("1")}));
        const std::string path = ws.writeProposal(original);
        const QString qpath = QString::fromStdString(path);
        // On Windows this sets the file's read-only attribute.
        QVERIFY(QFile::setPermissions(qpath, QFile::ReadOwner | QFile::ReadUser));
        const std::string error = priceAndSave(ws.provider, 3);
        // Write permission comes back before any check, so a failing check, which returns at once,
        // still leaves a writable file for cleanup.
        QFile::setPermissions(qpath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser);
        // The message must say the file is read-only, which shows the save refused it.
        QVERIFY2(error.find("o arquivo é somente leitura") != std::string::npos, error.c_str());
        // The file still matches the original byte for byte, so the refusal came before anything
        // was written.
        QCOMPARE(readFile(path), original);
        // No temporary file was created next to the proposal.
        QCOMPARE(entries(ws.dir()),
                 (QStringList{"datapacket_to_xml2.xtr", "proposta.xml", "xml_to_datapacket2.xtr"}));
    }

    void aMissingFileIsNamedInTheErrorAsTyped()
    {
        QTemporaryDir tmp;
        const std::string dir = tmp.path().toStdString() + "/Licitações";
        XMLTransformProvider provider;
        // The proposal path points into a folder that is never created, so open must fail.
        provider.configure(tmp.path().toStdString(), dir + "/proposta.xml");
        // The mapping documents go in tmp itself, outside the missing accented folder.
        XMLTransformProvider::ensureMappingDocuments(tmp.path().toStdString());
        std::string error;
        try {
            TablePair pair;
            provider.open(pair);
        } catch (const Error &e) {
            error = e.what();
        }
        // The error must name the path exactly as given, accents intact.
        QVERIFY2(error.find(dir + "/proposta.xml") != std::string::npos, error.c_str());
    }
};

// Only QCoreApplication is needed, because the tests use no widgets.
QTEST_GUILESS_MAIN(TestFilePaths)
#include "test_file_paths.moc"
