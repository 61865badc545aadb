#include "tools/tool_commands.h"

#include "printing/proposta_report.h"
#include "proposal/brand_rule.h"
#include "proposal/cp1252.h"
#include "proposal/error.h"
#include "proposal/field_names.h"
#include "proposal/file_saving.h"
#include "proposal/pricing.h"
#include "proposal/proposal_exchange.h"
#include "proposal/save_lock.h"
#include "proposal/text_forms.h"
#include "tools/sheet_commands.h"
#include "widgets/program_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

namespace orcavix::tool {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitRefused = 2;

void printError(const std::string &message)
{
    std::cerr << message << std::endl;
}

int usage()
{
    printError("usage: orcavix-tool dump FILE\n"
               "       orcavix-tool apply FILE EDITS.json\n"
               "       orcavix-tool pdf FILE OUT.pdf [--brand on|off|auto]\n"
               "       orcavix-tool export FILE OUT.csv [--proposal N]\n"
               "       orcavix-tool import FILE IN.csv [--mode unit|total] [--proposal N]\n"
               "       orcavix-tool check FILE");
    return ExitRefused;
}

std::string local(const QString &s)
{
    return programfiles::corePath(s);
}

// ---------------------------------------------------------------- JSON out

void jsonString(std::string &out, std::string_view utf8)
{
    out += '"';
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void jsonValue(std::string &out, const FieldDef &def, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        out += "null";
        break;
    case Value::Kind::Integer:
        out += formatInteger(v.asInteger());
        break;
    case Value::Kind::Float:
        out += shortestDecimal(v.asFloat());
        break;
    case Value::Kind::Bytes:
        (void)def;
        jsonString(out, cp1252ToUtf8(v.asBytes()));
        break;
    }
}

void jsonNumber(std::string &out, const std::optional<double> &v)
{
    if (v && std::isfinite(*v))
        out += shortestDecimal(*v);
    else
        out += "null";
}

void jsonRecord(std::string &out, const std::vector<FieldDef> &defs,
                const std::vector<Value> &values, const std::string &indent)
{
    for (size_t i = 0; i < defs.size(); ++i) {
        out += indent;
        jsonString(out, defs[i].name);
        out += ": ";
        jsonValue(out, defs[i], i < values.size() ? values[i] : Value());
        out += i + 1 < defs.size() ? ",\n" : "";
    }
}

std::string dumpJson(TablePair &pair)
{
    const ProposalContent &data = pair.data();
    std::string out = "{\"proposals\": [";
    for (size_t p = 0; p < data.records.size(); ++p) {
        pair.header().moveTo(static_cast<int>(p));
        const ProposalRecord &h = data.records[p];
        out += p ? ",\n  {\n" : "\n  {\n";
        jsonRecord(out, data.headerFields, h.values, "    ");
        if (!data.nestedFieldName.empty()) {
            out += ",\n    ";
            jsonString(out, data.nestedFieldName);
            out += ": [";
            for (size_t i = 0; i < h.items.size(); ++i) {
                out += i ? ",\n      {\n" : "\n      {\n";
                jsonRecord(out, data.itemFields, h.items[i].values, "        ");
                out += "\n      }";
            }
            out += h.items.empty() ? "]" : "\n    ]";
        }
        out += ",\n    \"QtdeTotal\": ";
        jsonNumber(out, pair.qtdeTotal());
        out += ",\n    \"Total\": ";
        jsonNumber(out, pair.total());
        out += "\n  }";
    }
    out += data.records.empty() ? "]}\n" : "\n]}\n";
    return out;
}

XMLTransformProvider providerFor(const QString &file, const QString &executableDir)
{
    XMLTransformProvider provider;
    provider.configure(local(QDir::toNativeSeparators(executableDir)),
                       local(QFileInfo(file).absoluteFilePath()));
    return provider;
}

int dump(const QString &file, const QString &executableDir)
{
    XMLTransformProvider::ensureMappingDocuments(local(executableDir));
    TablePair pair;
    providerFor(file, executableDir).open(pair);
    std::cout << dumpJson(pair);
    return ExitOk;
}

// ---------------------------------------------------------------- apply

// An edit refused before anything is written.
struct Refused
{
    std::string message;
};

struct Edit
{
    int proposal = 0;
    std::optional<int> item;
    std::string field;
    Value value;
};

struct EditSet
{
    ValueMode mode = ValueMode::Unit;
    std::vector<Edit> edits;
    QString reread;
};

std::string editPlace(size_t index)
{
    return "edit " + std::to_string(index) + ": ";
}

// A whole number from `lowest` to INT32_MAX: anything else (a fraction, 1e20)
// is refused before it is converted.
int wholeNumber(const QJsonValue &v, const std::string &where, const char *what, double lowest)
{
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || d < lowest || d > INT32_MAX)
        throw Refused{where + "\"" + what + "\" must be a whole number"};
    return static_cast<int>(d);
}

// One edit of the list, the `index`th.
Edit readEdit(const QJsonValue &value, int index)
{
    const std::string where = editPlace(index);
    if (!value.isObject())
        throw Refused{where + "an edit must be an object"};
    QJsonObject o = value.toObject();
    for (const QString &key : o.keys())
        if (key != "proposal" && key != "item" && key != "field" && key != "value")
            throw Refused{where + "unknown key \"" + key.toStdString() + "\""};
    Edit e;
    e.proposal = wholeNumber(o.value("proposal"), where, "proposal", 0);
    // Item numbers are the file's 32-bit integers, negative ones included.
    if (o.contains("item") && !o.value("item").isNull())
        e.item = wholeNumber(o.value("item"), where, "item", INT32_MIN);
    if (!o.value("field").isString())
        throw Refused{where + "\"field\" must be a field name"};
    e.field = o.value("field").toString().toStdString();
    if (!o.contains("value"))
        throw Refused{where + "\"value\" is missing"};
    QJsonValue v = o.value("value");
    if (v.isString())
        e.value = Value::bytes(utf8ToCp1252(v.toString().toStdString()));
    else if (v.isDouble())
        e.value = Value::number(v.toDouble());
    else if (v.isNull())
        e.value = Value();
    else
        throw Refused{where + "\"value\" must be a string, a number or null"};
    return e;
}

// The object form's mode and reread file; returns its list of edits.
QJsonArray readOptions(const QJsonObject &o, const QString &path, EditSet &set)
{
    for (const QString &key : o.keys())
        if (key != "mode" && key != "edits" && key != "reread")
            throw Refused{"unknown key \"" + key.toStdString() + "\" in the edits file"};
    QString mode = o.value("mode").toString("unit");
    if (mode == "unit")
        set.mode = ValueMode::Unit;
    else if (mode == "total")
        set.mode = ValueMode::Total;
    else
        throw Refused{"\"mode\" must be \"unit\" or \"total\""};
    if (!o.value("edits").isArray())
        throw Refused{"\"edits\" must be a list"};
    if (o.contains("reread")) {
        if (!o.value("reread").isString())
            throw Refused{"\"reread\" must be a file name"};
        set.reread = QFileInfo(path).absoluteDir().filePath(o.value("reread").toString());
        if (!QFileInfo(set.reread).isFile() || !QFileInfo(set.reread).isReadable())
            throw Refused{"cannot read the reread file \"" + local(set.reread) + "\""};
    }
    return o.value("edits").toArray();
}

EditSet readEdits(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused{"cannot read the edits file \"" + local(path) +
                      "\": " + f.errorString().toStdString()};
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (doc.isNull())
        throw Refused{"the edits file is not valid JSON: " + err.errorString().toStdString()};
    EditSet set;
    const QJsonArray list = doc.isArray() ? doc.array() : readOptions(doc.object(), path, set);
    for (int i = 0; i < list.size(); ++i)
        set.edits.push_back(readEdit(list[i], i));
    return set;
}

// Checks every edit against the loaded fields; nothing is changed. Items are
// found when each edit is made (ItemRows).
void checkEdits(const ProposalContent &data, const std::vector<Edit> &edits)
{
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit &e = edits[i];
        const std::string where = editPlace(i);
        if (e.proposal >= static_cast<int>(data.records.size()))
            throw Refused{where + "the file has no proposal " + std::to_string(e.proposal)};
        const std::vector<FieldDef> &defs = e.item ? data.itemFields : data.headerFields;
        auto def = std::find_if(defs.begin(), defs.end(),
                                [&](const FieldDef &d) { return d.name == e.field; });
        if (def == defs.end() || def->type == FieldType::Nested)
            throw Refused{where + "unknown " + (e.item ? "item" : "proposal") + " field \"" +
                          e.field + "\""};
        const bool isText = def->type == FieldType::Text || def->type == FieldType::Memo;
        if (isText && e.value.kind() != Value::Kind::Bytes)
            throw Refused{where + "the field \"" + e.field + "\" takes a string"};
        if (!isText && e.value.kind() == Value::Kind::Bytes)
            throw Refused{where + "the field \"" + e.field + "\" takes a number or null"};
        if (def->type == FieldType::Integer && e.value.kind() == Value::Kind::Float) {
            double d = e.value.asFloat();
            if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
                throw Refused{where + "the field \"" + e.field + "\" takes a whole number"};
        }
    }
}

// Where each item number of a proposal stands in the item table (IDX order):
// its first row with that Item. Indexed once per proposal, and again after an
// edit changed an Item, so that an edit always reaches the row numbered as
// the earlier edits left it.
class ItemRows
{
public:
    // The row of `item` in the current proposal `proposal`; -1 when none.
    int find(Table &items, int proposal, int item)
    {
        auto [it, added] = m_rows.try_emplace(proposal);
        if (added) {
            // A renumbered row takes its IDX place when posted.
            items.checkBrowseMode();
            const int itemField = items.fieldIndex(fields::Item);
            for (int r = 0; itemField >= 0 && r < items.recordCount(); ++r) {
                const Value &v = items.rowValues(r)[itemField];
                if (v.kind() == Value::Kind::Integer)
                    it->second.emplace(v.asInteger(), r);
            }
        }
        auto found = it->second.find(item);
        return found == it->second.end() ? -1 : found->second;
    }
    void renumbered(int proposal) { m_rows.erase(proposal); }

private:
    std::map<int, std::map<int, int>> m_rows;
};

// Makes the edits through the tables in their order, as the windows would.
void makeEdits(TablePair &pair, const std::vector<Edit> &edits)
{
    ItemRows rows;
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit &e = edits[i];
        pair.header().moveTo(e.proposal);
        if (!e.item) {
            pair.header().setValue(e.field, e.value);
            continue;
        }
        const int row = rows.find(pair.items(), e.proposal, *e.item);
        if (row < 0)
            throw Refused{editPlace(i) + "proposal " + std::to_string(e.proposal) +
                          " has no item " + std::to_string(*e.item)};
        pair.items().moveTo(row);
        pair.items().setValue(e.field, e.value);
        if (e.field == fields::Item)
            rows.renumbered(e.proposal);
    }
}

int apply(const QString &file, const QString &editsPath, const QString &executableDir)
{
    XMLTransformProvider::ensureMappingDocuments(local(executableDir));
    EditSet set;
    TablePair pair;
    XMLTransformProvider provider = providerFor(file, executableDir);
    try {
        set = readEdits(editsPath);
        provider.open(pair);
        attachPricingRules(pair, [mode = set.mode] { return mode; });
        checkEdits(pair.data(), set.edits);
        // Nothing is written until every edit has found its row.
        makeEdits(pair, set.edits);
    } catch (const Refused &r) {
        printError(r.message);
        return ExitRefused;
    }
    if (!set.reread.isEmpty() && pair.hasPendingChanges()) {
        // Stands for another program that changed the file meanwhile; the
        // proposal file is only ever replaced whole.
        QFile other(set.reread);
        if (!other.open(QIODevice::ReadOnly)) {
            printError("cannot read the reread file \"" + local(set.reread) + "\"");
            return ExitFailed;
        }
        const SaveLock lock(local(file), SaveLock::DefaultWait);
        replaceFileAtomically(local(file), other.readAll().toStdString(), lock);
    }
    if (pair.header().isEditing())
        pair.header().post();
    SaveResult result = provider.applyUpdates(pair);
    for (const ReconcileFailure &f : result.failures)
        printError(f.tableName + ": " + f.message);
    return ExitOk;
}

// ---------------------------------------------------------------- pdf

int pdf(const QStringList &args, const QString &executableDir)
{
    QString brand = "auto";
    if (args.size() == 5 && args[3] == "--brand")
        brand = args[4];
    if ((args.size() != 3 && args.size() != 5) ||
        (brand != "on" && brand != "off" && brand != "auto"))
        return usage();
    XMLTransformProvider::ensureMappingDocuments(local(executableDir));
    TPropostaReport report;
    report.setMappingDirectory(executableDir);
    report.ProposalFile = QFileInfo(args[1]).absoluteFilePath();
    report.OpenProposal();
    report.setBrandColumn(brand == "on" ||
                          (brand == "auto" && anyItemAsksForBrand(report.cdsItens())));
    report.writePdf(args[2]);
    return ExitOk;
}

} // namespace

int run(const QStringList &arguments, const QString &executableDir)
{
    const QStringList args = arguments.mid(1);
    try {
        if (args.size() == 2 && args[0] == "dump")
            return dump(args[1], executableDir);
        if (args.size() == 3 && args[0] == "apply")
            return apply(args[1], args[2], executableDir);
        if (!args.isEmpty() && args[0] == "pdf")
            return pdf(args, executableDir);
        if (const auto status = runSheetCommand(args, executableDir))
            return *status;
        return usage();
    } catch (const Error &e) {
        printError(e.what());
        return ExitFailed;
    } catch (const std::exception &e) {
        printError(std::string("unexpected error: ") + e.what());
        return ExitFailed;
    }
}

} // namespace orcavix::tool
