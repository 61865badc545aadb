/*
 * Fits texts to their fields and keeps the change log of stored rows. A modified row keeps its
 * first values apart until a write succeeds, and then its change is settled. Ids are given, and
 * pending changes counted, across both the live and the deleted lists of proposals and their
 * items.
 */
#include "proposal/tables/proposal_record.h"

#include "proposal/values/text_forms.h"

#include <algorithm>
#include <unordered_set>

namespace orcavix {

int fieldIndexIn(const std::vector<FieldDef> &fields, std::string_view name)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::string fitToField(const FieldDef &def, std::string text)
{
    if (def.type != FieldType::Text)
        return text;
    // Width counts bytes, which for Windows-1252 texts are characters, and a width of 0 sets no
    // limit. Example: width 5 and "abc  d" are cut to "abc  ", and trimming leaves "abc".
    if (def.width > 0 && text.size() > static_cast<size_t>(def.width)) {
        text.resize(def.width);
        // A cut right after a line break leaves layout at the end, which the
        // next load of the saved file would drop: drop it now.
        const std::string_view kept = withoutLayoutSpace(text);
        if (kept.size() != text.size())
            text = std::string(kept);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string storedFieldText(const FieldDef &def, std::string text)
{
    if (def.type != FieldType::Text)
        return text;
    // Layout white space goes before control characters are replaced, and fitting comes last, so
    // the cut measures the text as it will be stored.
    const std::string_view kept = withoutLayoutSpace(text);
    if (kept.size() != text.size())
        text = std::string(kept);
    replaceUnwritableControls(text);
    return fitToField(def, std::move(text));
}

void StoredRow::logModification()
{
    // Only an Unchanged row is logged: a second modification keeps the values first read as its
    // old values, and an inserted row has none to keep. values is left empty; post assigns the
    // buffer to it right after.
    if (status != RowStatus::Unchanged)
        return;
    original = std::make_unique<std::vector<Value>>(std::move(values));
    values.clear();
    status = RowStatus::Modified;
}

void StoredRow::logDeletion()
{
    // A modified row already holds its first values in original; any other row copies its current
    // values there.
    if (!original)
        original = std::make_unique<std::vector<Value>>(values);
}

void StoredRow::settle()
{
    // An Inserting row and an Unchanged one are left as they are.
    if (!isPendingChange())
        return;
    original.reset();
    status = RowStatus::Unchanged;
}

bool ProposalRecord::hasItemChanges() const
{
    return !deletedItems.empty() || std::any_of(items.begin(), items.end(), [](const ItemRow &r) {
        return r.isPendingChange();
    });
}

// Proposals get ids before their items, and live rows before deleted ones. Example: with next = 1,
// one proposal of two items and no deleted rows take 1, 2 and 3, and 4 comes back.
RowId giveRowIds(ProposalContent &content, RowId next)
{
    for (auto *records : {&content.records, &content.deletedRecords}) {
        for (ProposalRecord &record : *records) {
            record.id = next++;
            for (auto *items : {&record.items, &record.deletedItems})
                for (ItemRow &item : *items)
                    item.id = next++;
        }
    }
    return next;
}

int pendingProposalChanges(const ProposalContent &content)
{
    // Each deleted proposal counts once, as does each live one that is Inserted or Modified; item
    // changes are not counted here.
    return static_cast<int>(
        content.deletedRecords.size() +
        std::count_if(content.records.begin(), content.records.end(),
                      [](const ProposalRecord &r) { return r.isPendingChange(); }));
}

int pendingItemChanges(const ProposalContent &content)
{
    size_t n = 0;
    for (const ProposalRecord &r : content.records) {
        n += r.deletedItems.size();
        n += std::count_if(r.items.begin(), r.items.end(),
                           [](const ItemRow &i) { return i.isPendingChange(); });
    }
    return static_cast<int>(n);
}

// Failures name rows by id. Rows not named settle, and deleted rows not named leave their lists,
// while named ones stay pending and deleted.
void settleChanges(ProposalContent &content, const std::vector<ReconcileFailure> &failures)
{
    std::unordered_set<RowId> failed;
    for (const ReconcileFailure &f : failures)
        failed.insert(f.row);
    auto hasFailed = [&failed](const StoredRow &r) { return failed.count(r.id) > 0; };
    for (ProposalRecord &record : content.records) {
        if (!hasFailed(record))
            record.settle();
        for (ItemRow &item : record.items)
            if (!hasFailed(item))
                item.settle();
        std::erase_if(record.deletedItems, [&](const ItemRow &r) { return !hasFailed(r); });
    }
    std::erase_if(content.deletedRecords, [&](const ProposalRecord &r) { return !hasFailed(r); });
}

} // namespace orcavix
