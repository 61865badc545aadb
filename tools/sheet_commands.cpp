/*
 * Runs the tool's export, import and check commands on a proposal file. runSheetCommand splits the
 * arguments into words and known "--name value" options and checks --proposal and --mode. It
 * returns no value for a command it does not take or a line it rejects. Each command opens the
 * file through OpenedProposal, which ensures the mapping documents, configures an exchange and
 * opens the table pair. Export and import select one proposal, while check walks all of them.
 * Import reads and plans the whole sheet first and saves only a plan without problems.
 */
#include "tools/sheet_commands.h"

#include "proposal/base/error.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/input_files.h"
#include "proposal/rules/proposal_check.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/sheets/price_workbook.h"
#include "proposal/sheets/workbook.h"
#include "tools/tool_output.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <map>

namespace orcavix::tool {

namespace {

// A command line split into its words and its "--name value" options.
struct CommandLine
{
    // The arguments not starting with "--", in order: the command, then FILE, then the second file
    // for export and import.
    QStringList words;
    std::map<QString, QString> options;
};

// Nothing when an option lacks its value or is not one of `known`.
std::optional<CommandLine> split(const QStringList &args, const QStringList &known)
{
    CommandLine line;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith("--")) {
            line.words << args[i];
            continue;
        }
        // An unknown option, one with no argument after it, or a repeated option makes the whole
        // line nothing.
        if (!known.contains(args[i]) || i + 1 >= args.size() || line.options.count(args[i]))
            return std::nullopt;
        // The next argument is taken as the value even when it starts with "--": "--sheet --mode"
        // sets sheet to "--mode".
        line.options[args[i]] = args[i + 1];
        ++i;
    }
    return line;
}

// A table pair opened on FILE, as the program opens it.
class OpenedProposal
{
public:
    // The order matters: the mapping documents exist before the provider is configured and opened.
    // A relative FILE is resolved against the current directory through absoluteFilePath.
    OpenedProposal(const QString &file, const QString &executableDir)
    {
        XMLTransformProvider::ensureMappingDocuments(local(executableDir));
        noteProposalFile(file);
        m_provider.configure(local(QDir::toNativeSeparators(executableDir)),
                             local(QFileInfo(file).absoluteFilePath()));
        m_provider.open(m_pair);
    }

    TablePair &pair() { return m_pair; }
    const XMLTransformProvider &provider() const { return m_provider; }

    // Makes proposal `index` current; false when the file has no such proposal.
    bool select(int index)
    {
        // Indices count from 0. With 2 proposals, --proposal 2 is refused and the message says the
        // file has 2.
        if (index < 0 || index >= m_pair.header().recordCount()) {
            printError("O arquivo não tem a proposta " + std::to_string(index) + " (tem " +
                       std::to_string(m_pair.header().recordCount()) +
                       ", contadas a partir de 0).");
            return false;
        }
        m_pair.header().moveTo(index);
        return true;
    }

private:
    XMLTransformProvider m_provider;
    TablePair m_pair;
};

// An absent option means proposal 0. A non-number or a negative value, such as "x" or "-1", gives
// nothing, and the command line is then rejected.
std::optional<int> proposalOption(const CommandLine &line)
{
    const auto it = line.options.find("--proposal");
    if (it == line.options.end())
        return 0;
    bool ok = false;
    const int index = it->second.toInt(&ok);
    return ok && index >= 0 ? std::optional<int>(index) : std::nullopt;
}

// An absent option or "unit" gives Unit, and "total" gives Total. Any other text gives nothing;
// the comparison is case-sensitive, so "Total" is rejected.
std::optional<ValueMode> modeOption(const CommandLine &line)
{
    const auto it = line.options.find("--mode");
    if (it == line.options.end() || it->second == "unit")
        return ValueMode::Unit;
    if (it->second == "total")
        return ValueMode::Total;
    return std::nullopt;
}

int exportSheet(const CommandLine &line, int proposal, ValueMode mode, const QString &executableDir)
{
    // words[1] is the proposal file and words[2] the output, whose path goes to exportedSheet as
    // well as to writeOutputFile.
    OpenedProposal opened(line.words[1], executableDir);
    if (!opened.select(proposal))
        return ExitRefused;
    const Table &items = opened.pair().items();
    const std::string out = local(line.words[2]);
    writeOutputFile(out, exportedSheet(items, mode, out), "a planilha");
    printOut(std::to_string(items.recordCount()) + " itens exportados.\n");
    return ExitOk;
}

// The price sheet of a CSV file or of a workbook's sheet: the one named by
// --sheet, or the first with an "Item" column, said on standard output.
PriceSheet readSheetFile(const CommandLine &line)
{
    // The size cap applies before the kind of file is known.
    const std::string bytes = readInputFile(local(line.words[2]), MaxSheetBytes, "a planilha");
    const auto named = line.options.find("--sheet");
    if (!isWorkbook(bytes)) {
        // A CSV has a single sheet, so naming one is an error rather than being ignored.
        if (named != line.options.end())
            throw Error("A opção --sheet vale só para pastas de trabalho (xlsx ou ods)");
        return readPriceSheet(bytes);
    }
    const std::vector<WorkbookSheet> sheets = readWorkbook(bytes);
    const WorkbookSheet *chosen = nullptr;
    if (named != line.options.end()) {
        chosen = &sheetNamed(sheets, named->second.toStdString());
    } else {
        const std::vector<size_t> found = priceSheetsOf(sheets);
        requirePriceSheets(found);
        chosen = &sheets[found[0]];
        std::string others;
        // With matching sheets "A", "B" and "C", this prints: Planilha "A" (também com a coluna
        // Item: "B", "C"; escolha com --sheet).
        for (size_t i = 1; i < found.size(); ++i)
            others += (i > 1 ? ", \"" : "\"") + sheets[found[i]].name + "\"";
        printOut("Planilha \"" + chosen->name + "\"" +
                 (others.empty()
                      ? std::string()
                      : " (também com a coluna Item: " + others + "; escolha com --sheet)") +
                 ".\n");
    }
    return readPriceSheetRows(chosen->rows);
}

int importSheet(const CommandLine &line, int proposal, ValueMode mode, const QString &executableDir)
{
    // The sheet is read first, so a sheet that cannot be read ends the command before the proposal
    // is opened.
    const PriceSheet sheet = readSheetFile(line);
    OpenedProposal opened(line.words[1], executableDir);
    if (!opened.select(proposal))
        return ExitRefused;
    TablePair &pair = opened.pair();
    attachPricingRules(pair, [mode] { return mode; });
    const ImportPlan plan = planPriceImport(pair.items(), sheet, mode);
    // Skipped rows are only reported and do not stop the import. At most MaxListedRows are listed,
    // followed by a count of the rest.
    for (size_t i = 0; i < plan.skipped.size() && i < MaxListedRows; ++i)
        printOut("linha " + std::to_string(plan.skipped[i].line) +
                 ": ignorada: " + plan.skipped[i].reason + "\n");
    if (plan.skipped.size() > MaxListedRows)
        printOut(moreRows(plan.skipped.size() - MaxListedRows) + " ignoradas\n");
    if (plan.hasProblems() || !plan.unreadColumns.empty()) {
        // All or nothing: a script cannot look at a preview. A price column
        // not read would leave its prices behind unseen.
        for (const SheetColumn &c : plan.unreadColumns)
            printError(unreadColumnReason(c));
        // Refused and not-found rows are merged and stably sorted by line. They come out in sheet
        // order, and on the same line a refused row stays ahead of a not-found one.
        std::vector<SheetRowProblem> problems = plan.refused;
        problems.insert(problems.end(), plan.notFound.begin(), plan.notFound.end());
        std::stable_sort(problems.begin(), problems.end(),
                         [](const auto &a, const auto &b) { return a.line < b.line; });
        for (size_t i = 0; i < problems.size() && i < MaxListedRows; ++i)
            printError("linha " + std::to_string(problems[i].line) + ": " + problems[i].reason);
        if (problems.size() > MaxListedRows)
            printError(moreRows(problems.size() - MaxListedRows));
        const std::string columns =
            plan.unreadColumns.empty()
                ? std::string()
                : std::to_string(plan.unreadColumns.size()) + " coluna(s) não reconhecida(s), ";
        // With one unread column, 2 refused rows and 1 missing item, this prints "Nada foi
        // gravado: 1 coluna(s) não reconhecida(s), 2 linha(s) recusada(s), 1 item(ns) que a
        // proposta não tem."
        printError("Nada foi gravado: " + columns + std::to_string(plan.refused.size()) +
                   " linha(s) recusada(s), " + std::to_string(plan.notFound.size()) +
                   " item(ns) que a proposta não tem.");
        return ExitRefused;
    }
    // The plan is applied only after the checks above, so no item changes unless every row was
    // accepted.
    const int changed = applyImportPlan(pair.items(), plan);
    if (pair.header().isEditing())
        pair.header().post();
    const SaveResult result = opened.provider().applyUpdates(pair);
    // Save failures are printed, but the command still returns ExitOk.
    printSaveFailures(pair, result);
    // The unchanged count is the planned rows minus the changed ones: 10 rows with 7 changed
    // prints "7 itens alterados, 3 sem alteração."
    printOut(std::to_string(changed) + " itens alterados, " +
             std::to_string(plan.rows.size() - changed) + " sem alteração.\n");
    return ExitOk;
}

int check(const CommandLine &line, const QString &executableDir)
{
    OpenedProposal opened(line.words[1], executableDir);
    TablePair &pair = opened.pair();
    const int proposals = pair.header().recordCount();
    bool errors = false, warnings = false;
    for (int p = 0; p < proposals; ++p) {
        pair.header().moveTo(p);
        // The prefix appears only when the file holds more than one proposal, giving for example
        // "Erro: proposta 1: ...".
        const std::string prefix = proposals > 1 ? "proposta " + std::to_string(p) + ": " : "";
        const std::vector<Finding> findings = checkProposal(pair);
        // The first findings, then how many more: as the window lists them.
        // The severity leads, so that a script can tell them apart.
        for (size_t i = 0; i < findings.size() && i < MaxListedRows; ++i)
            printOut((findings[i].severity == Severity::Reject ? "Erro: " : "Aviso: ") + prefix +
                     findings[i].text + "\n");
        if (findings.size() > MaxListedRows)
            printOut(prefix + moreRows(findings.size() - MaxListedRows) + "\n");
        // The flags come from all findings, not only the listed ones, so findings beyond
        // MaxListedRows still count toward the exit status.
        for (const Finding &f : findings)
            (f.severity == Severity::Reject ? errors : warnings) = true;
    }
    // Errors win over warnings. A file with no proposals returns ExitOk.
    return errors ? ExitErrors : warnings ? ExitWarnings : ExitOk;
}

} // namespace

std::optional<int> runSheetCommand(const QStringList &args, const QString &executableDir)
{
    if (args.isEmpty())
        return std::nullopt;
    const QString &command = args[0];
    if (command == "export" || command == "import") {
        const QStringList known = command == "export"
                                      ? QStringList{"--proposal", "--mode"}
                                      : QStringList{"--proposal", "--mode", "--sheet"};
        const auto line = split(args, known);
        // Export and import both need exactly three words: the command, FILE and the other file.
        if (!line || line->words.size() != 3)
            return std::nullopt;
        const auto proposal = proposalOption(*line);
        const auto mode = modeOption(*line);
        if (!proposal || !mode)
            return std::nullopt;
        return command == "export" ? exportSheet(*line, *proposal, *mode, executableDir)
                                   : importSheet(*line, *proposal, *mode, executableDir);
    }
    // check takes only FILE, so its line is split with no known options.
    if (command == "check" && args.size() == 2)
        return check(*split(args, {}), executableDir);
    return std::nullopt;
}

} // namespace orcavix::tool
