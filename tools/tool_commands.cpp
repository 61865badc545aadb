/*
 * Runs the command lines of orcavix-tool. The dump command opens a proposal file and prints every
 * proposal, its items and its totals as JSON. The apply command reads a JSON list of edits, checks
 * them against the loaded fields, makes them through the tables and saves. The pdf command writes
 * the report, and any other command line goes to runSheetCommand. run wraps all of this: a command
 * line that no command accepts gets the usage text (exit 2), a Refused edit exits 2 before
 * anything is saved, Error and other exceptions exit 1, and a notice about a copy kept by an
 * interrupted save is added to what the run prints.
 */
#include "tools/tool_commands.h"

#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/files/input_files.h"
#include "proposal/rules/brand_rule.h"
#include "proposal/rules/pricing.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/text_forms.h"
#include "report/proposta_report.h"
#include "tools/sheet_commands.h"
#include "tools/tool_output.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>
#include <string>

namespace orcavix::tool {

namespace {

// Prints the synopsis of every command on standard error and returns ExitRefused (2), the status
// run gives any command line that no command accepts.
int usage()
{
    printError("Uso: orcavix-tool dump ARQUIVO\n"
               "     orcavix-tool apply ARQUIVO EDIÇÕES.json\n"
               "     orcavix-tool pdf ARQUIVO SAÍDA.pdf [--brand on|off|auto]\n"
               "     orcavix-tool export ARQUIVO SAÍDA.csv|.xlsx [--mode unit|total] "
               "[--proposal N]\n"
               "     orcavix-tool import ARQUIVO PLANILHA [--sheet NOME] [--mode unit|total] "
               "[--proposal N]\n"
               "     orcavix-tool check ARQUIVO\n"
               "Mais detalhes: orcavix-tool --help");
    return ExitRefused;
}

// ---------------------------------------------------------------- JSON out

void jsonString(std::string &out, std::string_view utf8)
{
    out += '"';
    // Reading the bytes as unsigned char keeps bytes of 0x80 and above from comparing below 0x20,
    // which would escape the pieces of every non-ASCII character.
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

// One field value as JSON: null, the integer, the shortest decimal of a float, or the file's
// CP1252 text converted to UTF-8 and then quoted.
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

// A total is written as a number only when it is present and finite. An absent, NaN or infinite
// total becomes null, because JSON has no literal for NaN or infinity.
void jsonNumber(std::string &out, const std::optional<double> &v)
{
    if (v && std::isfinite(*v))
        out += shortestDecimal(*v);
    else
        out += "null";
}

// Writes one "name": value line per field definition at `indent`, with commas between them and
// none after the last. A record with fewer values than definitions gets null for the missing ones.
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

// The header is moved to row p before the totals are read, so QtdeTotal and Total are asked of the
// pair while that proposal is current.
std::string dumpJson(TablePair &pair)
{
    const ProposalContent &data = pair.data();
    std::string out = "{\"proposals\": [";
    for (size_t p = 0; p < data.records.size(); ++p) {
        pair.header().moveTo(static_cast<int>(p));
        const ProposalRecord &h = data.records[p];
        // The first proposal follows the opening bracket, and later ones are preceded by a comma,
        // so the array never ends with a trailing comma.
        out += p ? ",\n  {\n" : "\n  {\n";
        jsonRecord(out, data.headerFields, h.values, "    ");
        // The item list is written only when the data names a nested field, and it appears under
        // that name.
        if (!data.nestedFieldName.empty()) {
            out += ",\n    ";
            jsonString(out, data.nestedFieldName);
            out += ": [";
            for (size_t i = 0; i < h.items.size(); ++i) {
                out += i ? ",\n      {\n" : "\n      {\n";
                jsonRecord(out, data.itemFields, h.items[i].values, "        ");
                out += "\n      }";
            }
            // An empty item list closes on the same line as "[]".
            out += h.items.empty() ? "]" : "\n    ]";
        }
        out += ",\n    \"QtdeTotal\": ";
        jsonNumber(out, pair.qtdeTotal());
        out += ",\n    \"Total\": ";
        jsonNumber(out, pair.total());
        out += "\n  }";
    }
    // With no proposals the output is {"proposals": []} on one line.
    out += data.records.empty() ? "]}\n" : "\n]}\n";
    return out;
}

// The file is noted first, so that a failure later in the run can name a copy kept by an
// interrupted save of it. The provider is then configured with the executable directory in native
// separators and the file's absolute path, both as UTF-8.
XMLTransformProvider providerFor(const QString &file, const QString &executableDir)
{
    noteProposalFile(file);
    XMLTransformProvider provider;
    provider.configure(local(QDir::toNativeSeparators(executableDir)),
                       local(QFileInfo(file).absoluteFilePath()));
    return provider;
}

// Mapping documents are ensured before opening, as apply and pdf also do. An Error from opening
// goes up to run and gives exit status 1.
int dump(const QString &file, const QString &executableDir)
{
    XMLTransformProvider::ensureMappingDocuments(local(executableDir));
    TablePair pair;
    providerFor(file, executableDir).open(pair);
    printOut(dumpJson(pair));
    return ExitOk;
}

// ---------------------------------------------------------------- apply

// An edit refused before anything is written.
struct Refused
{
    std::string message;
};

// proposal is an index from 0. When item is absent or null, the edit targets the header; when
// present, it is an Item number, not a row.
struct Edit
{
    int proposal = 0;
    std::optional<int> item;
    std::string field;
    Value value;
};

// The mode is handed to the pricing rules for the whole apply. It is unit unless the object form
// says "total".
struct EditSet
{
    ValueMode mode = ValueMode::Unit;
    std::vector<Edit> edits;
};

// Prefix of refusal messages, counting edits from 0: the third edit gives "edição 2: ".
std::string editPlace(size_t index)
{
    return "edição " + std::to_string(index) + ": ";
}

// A key or a field name of the edits file, quoted.
std::string quoted(const QString &text)
{
    return "\"" + clipped(text.toStdString()) + "\"";
}

// A whole number from `lowest` to INT32_MAX: anything else (a fraction, 1e20)
// is refused before it is converted.
int wholeNumber(const QJsonValue &v, const std::string &where, const char *what, double lowest)
{
    // The checks run on the double before the cast, because converting 1e20 to int would be
    // undefined. A missing or non-number value fails isDouble, 3.5 fails the floor test, and -1
    // fails when `lowest` is 0.
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || d < lowest || d > INT32_MAX)
        throw Refused{where + "\"" + what + "\" precisa ser um número inteiro de " +
                      formatInteger(static_cast<int32_t>(lowest)) + " a " +
                      formatInteger(INT32_MAX)};
    return static_cast<int>(d);
}

// One edit of the list, the `index`th.
Edit readEdit(const QJsonValue &value, int index)
{
    const std::string where = editPlace(index);
    if (!value.isObject())
        throw Refused{where + "cada edição precisa ser um objeto {...}"};
    QJsonObject o = value.toObject();
    // Any key other than these four is refused, so a misspelled key is reported instead of being
    // silently ignored.
    for (const QString &key : o.keys())
        if (key != "proposal" && key != "item" && key != "field" && key != "value")
            throw Refused{where + "chave desconhecida " + quoted(key)};
    Edit e;
    // proposal must be present: a missing key is not a double and is refused.
    e.proposal = wholeNumber(o.value("proposal"), where, "proposal", 0);
    // Item numbers are the file's 32-bit integers, negative ones included.
    if (o.contains("item") && !o.value("item").isNull())
        e.item = wholeNumber(o.value("item"), where, "item", INT32_MIN);
    if (!o.value("field").isString())
        throw Refused{where + "\"field\" precisa ser o nome de um campo"};
    e.field = o.value("field").toString().toStdString();
    // The key must be present even when its value is null, because null is a real value that
    // clears the field. That is why contains() is tested and not value().
    if (!o.contains("value"))
        throw Refused{where + "falta \"value\""};
    QJsonValue v = o.value("value");
    // Text is converted from UTF-8 to the file's CP1252 bytes. Numbers stay doubles here and are
    // matched to the field's type in checkEdits.
    if (v.isString())
        e.value = Value::bytes(utf8ToCp1252(v.toString().toStdString()));
    else if (v.isDouble())
        e.value = Value::number(v.toDouble());
    else if (v.isNull())
        e.value = Value();
    else
        throw Refused{where + "\"value\" precisa ser um texto, um número ou null"};
    return e;
}

// The object form's mode; returns its list of edits.
QJsonArray readOptions(const QJsonObject &o, EditSet &set)
{
    // Only "mode" and "edits" are accepted in the object form.
    for (const QString &key : o.keys())
        if (key != "mode" && key != "edits")
            throw Refused{"chave desconhecida " + quoted(key) + " no arquivo de edições"};
    // An absent mode means unit.
    QString mode = o.value("mode").toString("unit");
    if (mode == "unit")
        set.mode = ValueMode::Unit;
    else if (mode == "total")
        set.mode = ValueMode::Total;
    else
        throw Refused{"\"mode\" precisa ser \"unit\" ou \"total\""};
    // A missing "edits" key is refused here as well, since it is not an array.
    if (!o.value("edits").isArray())
        throw Refused{"\"edits\" precisa ser uma lista"};
    return o.value("edits").toArray();
}

// Why the JSON reader stopped: its own wording is English.
std::string parseErrorReason(QJsonParseError::ParseError error)
{
    // Maps each Qt parse error to a Portuguese reason. NoError, and any code not listed, fall back
    // to a generic syntax error.
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return "um objeto não foi fechado com \"}\"";
    case QJsonParseError::MissingNameSeparator:
        return "falta \":\" depois do nome de uma chave";
    case QJsonParseError::UnterminatedArray:
        return "uma lista não foi fechada com \"]\"";
    case QJsonParseError::MissingValueSeparator:
        return "falta \",\" entre dois valores";
    case QJsonParseError::IllegalValue:
        return "valor que o JSON não conhece";
    case QJsonParseError::TerminationByNumber:
        return "o texto acaba no meio de um número";
    case QJsonParseError::IllegalNumber:
        return "número mal formado";
    case QJsonParseError::IllegalEscapeSequence:
        return "sequência de escape com \"\\\" mal formada num texto";
    case QJsonParseError::IllegalUTF8String:
        return "texto que não está em UTF-8";
    case QJsonParseError::UnterminatedString:
        return "um texto não foi fechado com aspas";
    case QJsonParseError::MissingObject:
        return "falta um objeto";
    case QJsonParseError::DeepNesting:
        return "listas e objetos aninhados fundo demais";
    case QJsonParseError::DocumentTooLarge:
        return "o documento é grande demais";
    case QJsonParseError::GarbageAtEnd:
        return "há texto depois do fim do documento";
    case QJsonParseError::NoError:
        break;
    }
    return "erro de sintaxe";
}

// A number of the edits file with more significant digits than a double
// keeps, with the edit it stands in.
struct UnkeptNumber
{
    // The number exactly as written in the text.
    std::string text;
    // Index of the edit the number sits in; absent when it lies outside the list of edits.
    std::optional<size_t> edit;
};

// The first such number of a JSON text the reader accepted, found in the
// text itself: the reader rounds it to a double without a word. Strings are
// passed over; the list of edits is the document itself or its "edits".
std::optional<UnkeptNumber> findUnkeptNumber(std::string_view json)
{
    std::string containers; // the open '[' and '{' around the reading point
    std::string key;        // the last string read right inside the top object
    size_t editsDepth = 0;  // containers.size() inside the list of edits
    bool editsDone = false;
    std::optional<size_t> edit; // the edit being read
    bool editDue = false;       // the next value in the list starts an edit
    // Counts a new edit when a value begins directly in the list of edits right after its '[' or
    // after a ',' at that level. In [{..},{..}] the two '{' become edits 0 and 1, while values
    // nested inside them count nothing.
    auto valueStarts = [&] {
        if (editsDepth > 0 && containers.size() == editsDepth && editDue) {
            edit = edit ? *edit + 1 : 0;
            editDue = false;
        }
    };
    // The scan runs only on text the reader already accepted, so it needs no handling of malformed
    // JSON.
    for (size_t at = 0; at < json.size();) {
        const char c = json[at];
        if (c == '"') {
            valueStarts();
            size_t end = at + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            // Only strings directly inside the top-level object are kept as keys; this is how the
            // "edits" member is recognised when its '[' follows.
            if (containers == "{")
                key = json.substr(at + 1, end - at - 1);
            at = end + 1;
        } else if (c == '[' || c == '{') {
            valueStarts();
            // The list of edits is either the top-level array or the array right after the key
            // "edits" in the top object. Only the first such list counts.
            const bool editList = c == '[' && !editsDone &&
                                  (containers.empty() || (containers == "{" && key == "edits"));
            containers += c;
            if (editList) {
                editsDepth = containers.size();
                editDue = true;
            }
            ++at;
        } else if (c == ']' || c == '}') {
            // Closing the list of edits ends the numbering, so any later number is reported with
            // no edit.
            if (editsDepth > 0 && containers.size() == editsDepth) {
                editsDepth = 0;
                editsDone = true;
                edit.reset();
            }
            if (!containers.empty())
                containers.pop_back();
            ++at;
        } else if (c == ',') {
            if (editsDepth > 0 && containers.size() == editsDepth)
                editDue = true;
            ++at;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            valueStarts();
            size_t end = at;
            // A number runs over digits, signs, the point and exponent letters. It is refused when
            // significantDigits counts more than MaxSignificantDigits.
            while (end < json.size() &&
                   std::string_view("0123456789+-.eE").find(json[end]) != std::string_view::npos)
                ++end;
            const std::string_view number = json.substr(at, end - at);
            if (significantDigits(number) > MaxSignificantDigits)
                return UnkeptNumber{std::string(number), edit};
            at = end;
        } else {
            // true, false and null start a value at their first letter. Their remaining letters
            // change nothing, because editDue was already cleared.
            if (c >= 'a' && c <= 'z')
                valueStarts(); // true, false, null
            ++at;
        }
    }
    return std::nullopt;
}

EditSet readEdits(const QString &path)
{
    std::string text;
    try {
        // A file that cannot be read becomes a refusal, so apply exits 2 rather than 1.
        text = readInputFile(local(path), MaxSheetBytes, "o arquivo de edições");
    } catch (const Error &e) {
        throw Refused{e.what()};
    }
    // A blank or whitespace-only file gets its own message instead of the reader's generic error.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw Refused{"o arquivo de edições \"" + local(path) + "\" está vazio"};
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &err);
    if (doc.isNull())
        throw Refused{"o arquivo de edições não é um JSON válido: " + parseErrorReason(err.error) +
                      " (no caractere " + std::to_string(err.offset + 1) + ")"};
    // Runs after parsing so that the scanner only ever sees valid JSON.
    if (const auto unkept = findUnkeptNumber(text))
        throw Refused{(unkept->edit ? editPlace(*unkept->edit) : std::string()) +
                      tooManyDigitsReason(unkept->text)};
    EditSet set;
    // The array form keeps the default unit mode; the object form reads its mode and its list.
    const QJsonArray list = doc.isArray() ? doc.array() : readOptions(doc.object(), set);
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
        // A negative proposal cannot reach this point, because wholeNumber refused it with lowest
        // 0.
        if (e.proposal >= static_cast<int>(data.records.size()))
            throw Refused{where + "o arquivo não tem a proposta " + std::to_string(e.proposal)};
        // Item edits are checked against the item fields and other edits against the header
        // fields. A Nested field counts as unknown and cannot be edited.
        const std::vector<FieldDef> &defs = e.item ? data.itemFields : data.headerFields;
        auto def = std::find_if(defs.begin(), defs.end(),
                                [&](const FieldDef &d) { return d.name == e.field; });
        if (def == defs.end() || def->type == FieldType::Nested)
            throw Refused{where + (e.item ? "campo de item" : "campo da proposta") +
                          " desconhecido \"" + clipped(e.field) + "\""};
        // Text and Memo fields take only strings; every other field takes a number or null.
        const bool isText = def->type == FieldType::Text || def->type == FieldType::Memo;
        const std::string field = "o campo \"" + e.field + "\" ";
        if (isText && e.value.kind() != Value::Kind::Bytes)
            throw Refused{where + field + "recebe um texto"};
        if (!isText && e.value.kind() == Value::Kind::Bytes)
            throw Refused{where + field + "recebe um número ou null"};
        // Integer fields refuse fractions and values outside 32 bits, such as 2.5 or 3e9.
        if (def->type == FieldType::Integer && e.value.kind() == Value::Kind::Float) {
            double d = e.value.asFloat();
            if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
                throw Refused{where + field + "recebe um número inteiro"};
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
        // The first lookup for a proposal creates its empty map and fills it, so a proposal is
        // indexed only once until renumbered() drops it.
        auto [it, added] = m_rows.try_emplace(proposal);
        if (added) {
            // A renumbered row takes its IDX place when posted.
            items.checkBrowseMode();
            const int itemField = items.itemFields().item;
            // When the table has no Item field (index -1) the loop does not run, so every lookup
            // then returns -1.
            for (int r = 0; itemField >= 0 && r < items.recordCount(); ++r) {
                const Value &v = items.rowValues(r)[itemField];
                if (v.kind() == Value::Kind::Integer)
                    it->second.emplace(v.asInteger(), r);
            }
        }
        auto found = it->second.find(item);
        return found == it->second.end() ? -1 : found->second;
    }
    // Dropping the proposal's map makes the next find index it again from the current rows.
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
        // An item that is not found stops the run. Earlier edits have changed the tables, but
        // apply returns before applyUpdates, so nothing is saved.
        if (row < 0)
            throw Refused{editPlace(i) + "a proposta " + std::to_string(e.proposal) +
                          " não tem o item " + std::to_string(*e.item)};
        pair.items().moveTo(row);
        pair.items().setValue(e.field, e.value);
        // Changing the Item field can move or duplicate numbers, so the index of that proposal is
        // rebuilt for the next edit.
        if (e.field == fields::Item)
            rows.renumbered(e.proposal);
    }
}

int apply(const QString &file, const QString &editsPath, const QString &executableDir,
          const Seams &seams)
{
    XMLTransformProvider::ensureMappingDocuments(local(executableDir));
    EditSet set;
    TablePair pair;
    XMLTransformProvider provider = providerFor(file, executableDir);
    try {
        set = readEdits(editsPath);
        provider.open(pair);
        // The pricing rules are attached before any edit is made, with the set's mode captured by
        // value.
        attachPricingRules(pair, [mode = set.mode] { return mode; });
        checkEdits(pair.data(), set.edits);
        // Nothing is written until every edit has found its row.
        makeEdits(pair, set.edits);
    } catch (const Refused &r) {
        printError(r.message);
        return ExitRefused;
    }
    // A header left in editing by the last edit is posted, so that its change is among the pending
    // changes.
    if (pair.header().isEditing())
        pair.header().post();
    // The seam runs only when there is something to save.
    if (seams.beforeSave && pair.hasPendingChanges())
        seams.beforeSave(local(QFileInfo(file).absoluteFilePath()));
    // Records the save could not write are printed, one line each.
    const SaveResult result = provider.applyUpdates(pair);
    printSaveFailures(pair, result);
    return ExitOk;
}

// ---------------------------------------------------------------- pdf

// Nothing when the command line is not one of pdf.
std::optional<int> pdf(const QStringList &args, const QString &executableDir)
{
    QString brand = "auto";
    // Accepts either "pdf FILE OUT" or "pdf FILE OUT --brand X" with X being on, off or auto. Any
    // other shape, such as a bare trailing --brand (4 arguments), returns nothing, and run prints
    // usage.
    if (args.size() == 5 && args[3] == "--brand")
        brand = args[4];
    if ((args.size() != 3 && args.size() != 5) ||
        (brand != "on" && brand != "off" && brand != "auto"))
        return std::nullopt;
    XMLTransformProvider::ensureMappingDocuments(local(executableDir));
    noteProposalFile(args[1]);
    TPropostaReport report;
    report.setMappingDirectory(executableDir);
    report.ProposalFile = QFileInfo(args[1]).absoluteFilePath();
    report.OpenProposal();
    // With auto, the brand column is shown only when some item asks for it.
    report.setBrandColumn(brand == "on" ||
                          (brand == "auto" && anyItemAsksForBrand(report.cdsItens())));
    report.writePdf(args[2]);
    return ExitOk;
}

// The command's exit status; nothing when the command line is none of the
// tool's.
std::optional<int> runCommand(const QStringList &args, const QString &executableDir,
                              const Seams &seams)
{
    // dump and apply need exact argument counts, while pdf checks its own forms.
    if (args.size() == 2 && args[0] == "dump")
        return dump(args[1], executableDir);
    if (args.size() == 3 && args[0] == "apply")
        return apply(args[1], args[2], executableDir, seams);
    if (!args.isEmpty() && args[0] == "pdf")
        return pdf(args, executableDir);
    // Every other command line is handed to runSheetCommand, which returns nothing when it does
    // not recognise it.
    return runSheetCommand(args, executableDir);
}

// The message of a failure, with the copy of the proposal that an
// interrupted save kept, if there is one: the user may want it back.
std::string withKeptCopy(const std::string &message)
{
    const std::string notice = keptCopyNoticeOfRun();
    return notice.empty() ? message : message + "\n" + notice;
}

} // namespace

int run(const QStringList &arguments, const QString &executableDir, const Seams &seams)
{
    // Clears any file noted by an earlier run in this process, so that its copy notice is not
    // repeated.
    forgetProposalFile();
    std::optional<int> status;
    try {
        // mid(1) drops the program name.
        status = runCommand(arguments.mid(1), executableDir, seams);
        if (!status)
            return usage();
        // Every output goes through printOut; this is a last guard.
        if (!std::cout.flush())
            throw Error("Não foi possível escrever na saída padrão");
    } catch (const Error &e) {
        printError(withKeptCopy(e.what()));
        return ExitFailed;
    } catch (const std::bad_alloc &) {
        printError(withKeptCopy("erro inesperado: memória insuficiente"));
        return ExitFailed;
    } catch (const std::exception &) {
        printError(withKeptCopy("erro inesperado no programa"));
        return ExitFailed;
    }
    // The kept-copy notice is also printed after a successful or refused command.
    if (const std::string notice = keptCopyNoticeOfRun(); !notice.empty())
        printError(notice);
    return *status;
}

} // namespace orcavix::tool
