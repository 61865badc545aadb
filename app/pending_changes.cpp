/*
 * Builds the pending-changes text of a table pair by comparing each row's old values with its
 * current ones. For each proposal record it gives one line for its changed or new header fields,
 * then one line per modified, inserted or deleted item. Deleted proposals come last, one line
 * each. Each line names the changed fields with their new values, formatted as the supplier sees
 * them. The collected lines are then cut to the limit, with a closing count of those left out.
 */
#include "app/pending_changes.h"

#include "proposal/base/cp1252.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/text_forms.h"

#include <vector>

using namespace orcavix;

namespace {

// A value as the supplier typed it: texts in quotes (long ones shortened),
// numbers in the field's display format.
std::string shownValue(const Table &table, const FieldDef &def, const Value &v,
                       const NumberSeparators &seps)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return "(vazio)";
    case Value::Kind::Integer:
        return formatInteger(v.asInteger());
    case Value::Kind::Float: {
        // A float takes the field's display format when the table has properties for that field;
        // otherwise the format is empty.
        const FieldProps *props = table.findProps(def.name);
        return formatFloat(v.asFloat(), props ? props->displayFormat : std::string(), seps);
    }
    case Value::Kind::Bytes: {
        std::string text = v.asBytes();
        // A text over 60 bytes keeps 57 and gains "...", so it is 60 bytes before conversion. The
        // cut counts CP1252 bytes, one per character.
        if (text.size() > 60)
            text = text.substr(0, 57) + "...";
        return "\"" + cp1252ToUtf8(text) + "\"";
    }
    }
    return {};
}

// "Valor 4,00; ValorTotal 12,00": the fields whose value differs from `before`.
std::string changedFields(const Table &table, const std::vector<FieldDef> &defs,
                          const std::vector<Value> &before, const std::vector<Value> &after,
                          const NumberSeparators &seps)
{
    std::string out;
    for (size_t i = 0; i < defs.size() && i < after.size(); ++i) {
        // A field counts as changed when `before` lacks it or holds a different value. An empty
        // `before` thus lists every field, as for a new header record.
        if (i < before.size() && before[i] == after[i])
            continue;
        if (!out.empty())
            out += "; ";
        out += table.displayLabel(defs[i].name) + " " + shownValue(table, defs[i], after[i], seps);
    }
    return out;
}

std::string itemName(const std::vector<FieldDef> &defs, const std::vector<Value> &values)
{
    for (size_t i = 0; i < defs.size() && i < values.size(); ++i)
        if (defs[i].name == fields::Item && values[i].kind() == Value::Kind::Integer)
            return "item " + formatInteger(values[i].asInteger());
    return "item sem número";
}

struct Lines
{
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
};

void describeItems(const TablePair &pair, const ProposalRecord &h, Lines &out)
{
    const ProposalContent &d = pair.data();
    // New items are compared against this row of default-constructed values. Their fields equal to
    // a default Value are therefore not listed.
    const std::vector<Value> none(d.itemFields.size());
    for (const ItemRow &item : h.items) {
        if (item.status == RowStatus::Modified)
            out.add(itemName(d.itemFields, item.values) + ": " +
                    changedFields(pair.items(), d.itemFields, item.oldValues(), item.values,
                                  pair.separators));
        else if (item.status == RowStatus::Inserted)
            out.add(itemName(d.itemFields, item.values) + " (novo): " +
                    changedFields(pair.items(), d.itemFields, none, item.values, pair.separators));
    }
    for (const ItemRow &item : h.deletedItems)
        out.add(itemName(d.itemFields, item.oldValues()) + ": exclusão do item");
}

} // namespace

std::string describePendingChanges(const TablePair &pair, int limit)
{
    const ProposalContent &d = pair.data();
    Lines out;
    // Records are numbered only when more than one proposal, kept or deleted, is present.
    const bool several = d.records.size() + d.deletedRecords.size() > 1;
    for (size_t i = 0; i < d.records.size(); ++i) {
        const ProposalRecord &h = d.records[i];
        const std::string name = several ? "a proposta " + std::to_string(i + 1) : "a proposta";
        if (h.status == RowStatus::Modified || h.status == RowStatus::Inserted)
            out.add(name + ": " +
                    changedFields(pair.header(), d.headerFields,
                                  h.status == RowStatus::Modified ? h.oldValues()
                                                                  : std::vector<Value>(),
                                  h.values, pair.separators));
        // Items are described even when the record's own header is unchanged.
        describeItems(pair, h, out);
    }
    for (size_t i = 0; i < d.deletedRecords.size(); ++i)
        out.add("uma proposta: exclusão da proposta");

    std::string text;
    // With 14 lines and a limit of 10, ten lines show, then "... e mais 4 alterações".
    const int shown = std::min<int>(limit, static_cast<int>(out.lines.size()));
    for (int i = 0; i < shown; ++i)
        text += (i ? "\n" : "") + out.lines[i];
    if (static_cast<int>(out.lines.size()) > shown)
        text += "\n... e mais " + std::to_string(out.lines.size() - shown) + " alterações";
    return text;
}
