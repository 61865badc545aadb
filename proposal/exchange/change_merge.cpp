#include "proposal/exchange/change_merge.h"

#include "proposal/tables/field_names.h"
#include "proposal/values/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace orcavix {

namespace {

const char *const NotFound = "Registro não encontrado ou alterado por outro usuário";

// Values are compared as the file holds them: a decimal by its written form,
// so a value needing more than 16 significant digits still matches.
bool sameAsWritten(const Value &a, const Value &b)
{
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == Value::Kind::Float)
        return a.asFloat() == b.asFloat() ||
               formatDecimal(a.asFloat()) == formatDecimal(b.asFloat());
    return a == b;
}

// Whether `row` holds the `wanted` values, the field `skipField` aside.
bool rowMatches(const std::vector<Value> &wanted, const std::vector<Value> &row, int skipField)
{
    if (wanted.size() != row.size())
        return false;
    for (size_t i = 0; i < row.size(); ++i)
        if (static_cast<int>(i) != skipField && !sameAsWritten(wanted[i], row[i]))
            return false;
    return true;
}

// A hash that decimals written alike share. formatDecimal writes the 16
// significant digits this gives, and differs where they differ.
size_t decimalKey(double d)
{
    if (!std::isfinite(d))
        return std::hash<std::string>()(formatDecimal(d));
    // 0 and -0 compare equal, so they must hash alike.
    if (d == 0)
        d = 0.0;
    char digits[40];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, d, std::chars_format::scientific, 15).ptr;
    return std::hash<std::string_view>()(std::string_view(digits, end - digits));
}

// A hash of a row's values that rows equal by rowMatches share.
size_t rowKey(const std::vector<Value> &row, int skipField)
{
    size_t h = 1469598103934665603ull;
    auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull; };
    std::hash<std::string> hs;
    for (size_t i = 0; i < row.size(); ++i) {
        if (static_cast<int>(i) == skipField)
            continue;
        const Value &v = row[i];
        mix(static_cast<size_t>(v.kind()));
        switch (v.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Integer:
            mix(static_cast<size_t>(v.asInteger()));
            break;
        case Value::Kind::Float:
            mix(decimalKey(v.asFloat()));
            break;
        case Value::Kind::Bytes:
            mix(hs(v.asBytes()));
            break;
        }
    }
    return h;
}

// Where each field of the tables' layout stands in the re-read file's layout:
// fields are matched by name, since the file may come through another version
// of the mapping documents.
class FieldMap
{
public:
    FieldMap(const std::vector<FieldDef> &from, const std::vector<FieldDef> &to)
        : m_to(from.size(), -1), m_toSize(to.size())
    {
        for (size_t i = 0; i < from.size(); ++i)
            for (size_t j = 0; j < to.size(); ++j)
                if (from[i].name == to[j].name)
                    m_to[i] = static_cast<int>(j);
        m_identity = from.size() == to.size();
        for (size_t i = 0; m_identity && i < m_to.size(); ++i)
            m_identity = m_to[i] == static_cast<int>(i);
    }

    // The values in the file's layout: its fields the tables lack are null.
    // Valid until the next call; the same layouts translate without a copy.
    const std::vector<Value> &translate(const std::vector<Value> &values) const
    {
        if (m_identity)
            return values;
        m_translated.assign(m_toSize, Value());
        for (size_t i = 0; i < values.size() && i < m_to.size(); ++i)
            if (m_to[i] >= 0)
                m_translated[m_to[i]] = values[i];
        return m_translated;
    }

    // Stores into `target` each value the change log shows as changed.
    void assignChanged(StoredRow &target, const std::vector<Value> &oldValues,
                       const std::vector<Value> &newValues) const
    {
        for (size_t i = 0; i < newValues.size() && i < m_to.size(); ++i)
            if (m_to[i] >= 0 && !(newValues[i] == oldValues[i]))
                target.values[m_to[i]] = newValues[i];
    }

private:
    std::vector<int> m_to;
    size_t m_toSize;
    bool m_identity = false;
    mutable std::vector<Value> m_translated;
};

// Rows of the re-read file, each answering one change only: the first in
// file order that still has the wanted values. Many items are found through
// a hash index (built on first use); proposals, few, and a few items by a
// scan.
template <class Row> class RowFinder
{
public:
    RowFinder(const std::vector<Row> &rows, int skipField, bool indexed)
        : m_rows(rows), m_skip(skipField), m_indexed(indexed), m_taken(rows.size(), false)
    {
    }

    std::optional<size_t> take(const std::vector<Value> &wanted)
    {
        if (!m_indexed) {
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (takeIfMatching(i, wanted))
                    return i;
            return std::nullopt;
        }
        buildIndex();
        auto it = m_index.find(rowKey(wanted, m_skip));
        if (it != m_index.end())
            for (size_t i : it->second)
                if (takeIfMatching(i, wanted))
                    return i;
        return std::nullopt;
    }

private:
    bool takeIfMatching(size_t i, const std::vector<Value> &wanted)
    {
        if (m_taken[i] || !rowMatches(wanted, m_rows[i].values, m_skip))
            return false;
        m_taken[i] = true;
        return true;
    }

    void buildIndex()
    {
        if (m_built)
            return;
        m_built = true;
        m_index.reserve(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_index[rowKey(m_rows[i].values, m_skip)].push_back(i);
    }

    const std::vector<Row> &m_rows;
    int m_skip;
    bool m_indexed;
    bool m_built = false;
    std::vector<bool> m_taken;
    std::unordered_map<size_t, std::vector<size_t>> m_index;
};

// Drops the rows at the `gone` positions, keeping the others in order.
template <class Row> void eraseRows(std::vector<Row> &rows, const std::vector<size_t> &gone)
{
    if (gone.empty())
        return;
    std::vector<bool> drop(rows.size(), false);
    for (size_t i : gone)
        drop[i] = true;
    std::vector<Row> kept;
    kept.reserve(rows.size() - gone.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (!drop[i])
            kept.push_back(std::move(rows[i]));
    rows = std::move(kept);
}

// The item field left out when items are matched: the description, which
// other programs may re-wrap or re-encode without changing the item.
int descriptionField(const std::vector<FieldDef> &itemFields)
{
    for (size_t i = 0; i < itemFields.size(); ++i)
        if (itemFields[i].type == FieldType::Memo || itemFields[i].name == fields::DescProd)
            return static_cast<int>(i);
    return -1;
}

// Up to this many rows wanted in one table, each is found by a scan.
constexpr size_t ScannedLookups = 16;

class ChangeMerge
{
public:
    ChangeMerge(const ProposalContent &changed, ProposalContent &working,
                const MergeTableNames &tables)
        : m_changed(changed), m_working(working), m_tables(tables),
          m_proposalFields(changed.headerFields, working.headerFields),
          m_itemFields(changed.itemFields, working.itemFields),
          m_descField(descriptionField(working.itemFields)), m_records(working.records, -1, false)
    {
    }

    std::vector<ReconcileFailure> run()
    {
        const std::vector<size_t> deleted = locateDeleted(m_changed.deletedRecords, m_records,
                                                          m_proposalFields, m_tables.proposals);
        std::vector<ProposalRecord> inserted;
        for (const ProposalRecord &r : m_changed.records) {
            if (r.status == RowStatus::Inserted)
                inserted.push_back(insertedCopy(r));
            else if (r.status != RowStatus::Inserting)
                mergeRecord(r);
        }
        eraseRows(m_working.records, deleted);
        for (ProposalRecord &r : inserted)
            m_working.records.push_back(std::move(r));
        return std::move(m_failures);
    }

private:
    void fail(const std::string &table, const StoredRow &row)
    {
        m_failures.push_back({table, NotFound, row.id});
    }

    // Where the deleted rows stand in the file; those not found fail.
    template <class Row>
    std::vector<size_t> locateDeleted(const std::vector<Row> &deletedRows, RowFinder<Row> &finder,
                                      const FieldMap &fields, const std::string &table)
    {
        std::vector<size_t> found;
        for (const Row &row : deletedRows) {
            if (auto i = finder.take(fields.translate(row.oldValues())))
                found.push_back(*i);
            else
                fail(table, row);
        }
        return found;
    }

    ProposalRecord insertedCopy(const ProposalRecord &r) const
    {
        ProposalRecord copy;
        copy.values = m_proposalFields.translate(r.values);
        for (const ItemRow &item : r.items) {
            if (item.status == RowStatus::Inserting)
                continue;
            copy.items.emplace_back().values = m_itemFields.translate(item.values);
        }
        return copy;
    }

    // A proposal read from the file: its own change, then its items'.
    void mergeRecord(const ProposalRecord &r)
    {
        const bool itemChanges = r.hasItemChanges();
        if (r.status == RowStatus::Unchanged && !itemChanges)
            return;
        auto found = m_records.take(m_proposalFields.translate(r.oldValues()));
        if (!found) {
            if (r.status == RowStatus::Modified)
                fail(m_tables.proposals, r);
            for (const ItemRow &item : r.deletedItems)
                fail(m_tables.items, item);
            for (const ItemRow &item : r.items)
                if (item.isPendingChange())
                    fail(m_tables.items, item);
            return;
        }
        ProposalRecord &target = m_working.records[*found];
        if (r.status == RowStatus::Modified)
            m_proposalFields.assignChanged(target, r.oldValues(), r.values);
        if (itemChanges)
            mergeItems(r, target);
    }

    void mergeItems(const ProposalRecord &r, ProposalRecord &target)
    {
        // A few changes are found by a scan sooner than the index is built.
        size_t lookups = r.deletedItems.size();
        for (const ItemRow &item : r.items)
            lookups += item.status == RowStatus::Modified;
        RowFinder<ItemRow> finder(target.items, m_descField, lookups > ScannedLookups);
        const std::vector<size_t> deleted =
            locateDeleted(r.deletedItems, finder, m_itemFields, m_tables.items);
        std::vector<ItemRow> inserted;
        for (const ItemRow &item : r.items) {
            if (item.status == RowStatus::Modified) {
                if (auto i = finder.take(m_itemFields.translate(item.oldValues())))
                    m_itemFields.assignChanged(target.items[*i], item.oldValues(), item.values);
                else
                    fail(m_tables.items, item);
            } else if (item.status == RowStatus::Inserted) {
                inserted.emplace_back().values = m_itemFields.translate(item.values);
            }
        }
        eraseRows(target.items, deleted);
        for (ItemRow &item : inserted)
            target.items.push_back(std::move(item));
    }

    const ProposalContent &m_changed;
    ProposalContent &m_working;
    const MergeTableNames &m_tables;
    FieldMap m_proposalFields;
    FieldMap m_itemFields;
    int m_descField;
    RowFinder<ProposalRecord> m_records;
    std::vector<ReconcileFailure> m_failures;
};

} // namespace

std::vector<ReconcileFailure> mergeChanges(const ProposalContent &changed, ProposalContent &working,
                                           const MergeTableNames &tables)
{
    return ChangeMerge(changed, working, tables).run();
}

} // namespace orcavix
