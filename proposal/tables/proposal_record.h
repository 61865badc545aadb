#pragma once
#include "proposal/values/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The records of a proposal file as the tables hold them, and their change log.
namespace orcavix {

enum class FieldType { Text, Integer, Float, Memo, Nested };

// One field as the data packet's METADATA defines it.
struct FieldDef
{
    std::string name;
    FieldType type = FieldType::Text;
    int width = 0;                // text fields: width in Windows-1252 characters
    std::vector<FieldDef> nested; // nested table: the detail's fields
};

// The position of the first field named `name` among `fields`; -1 when none.
int fieldIndexIn(const std::vector<FieldDef> &fields, std::string_view name);

// A text as a text field stores it: cut to the field's width (and the layout
// white space the cut leaves at the end), trailing spaces dropped. Other
// fields' texts come back as they are.
std::string fitToField(const FieldDef &def, std::string text);

// A text as a field stores what is typed or assigned: for a text field, the
// file's layout white space left out and control characters the file cannot
// carry replaced with "?" (so that what is stored is what a save gives back),
// then fitted to the field.
std::string storedFieldText(const FieldDef &def, std::string text);

enum class RowStatus { Unchanged, Modified, Inserted, Inserting };

// Names one row for the lifetime of its table pair, wherever the row is moved.
using RowId = std::uint64_t;

// One stored row: its values by field index and what the change log knows of it.
struct StoredRow
{
    std::vector<Value> values;
    // Values as last read or written; kept only once the row was modified.
    std::unique_ptr<std::vector<Value>> original;
    RowStatus status = RowStatus::Unchanged;
    RowId id = 0; // given by the table pair that holds the row; 0 before

    const std::vector<Value> &oldValues() const { return original ? *original : values; }
    // A posted insertion or modification not yet written.
    bool isPendingChange() const
    {
        return status == RowStatus::Modified || status == RowStatus::Inserted;
    }
    // Logs a modification: the values as they were become the old values.
    void logModification();
    // Logs a deletion: the old values stay with the row in its deleted list.
    void logDeletion();
    // After a successful write: the row's change is no longer pending.
    void settle();
};

// One item of a proposal (a row of cdsItens).
struct ItemRow : StoredRow
{
};

// One proposal (a record of cdsLicitacao) with its item rows in storage (file) order.
struct ProposalRecord : StoredRow
{
    std::vector<ItemRow> items;
    std::vector<ItemRow> deletedItems;

    // Whether an item of this proposal holds a change not yet written.
    bool hasItemChanges() const;
};

// The whole content of a table pair: the field definitions and the proposals.
struct ProposalContent
{
    std::vector<FieldDef> headerFields; // without the nested field
    std::vector<FieldDef> itemFields;
    std::string nestedFieldName; // empty when the packet defines no nested table
    std::vector<ProposalRecord> records;
    std::vector<ProposalRecord> deletedRecords;
};

// A changed row that could not be merged into the file on disk.
struct ReconcileFailure
{
    std::string tableName;
    std::string message;
    RowId row = 0; // the row whose change stays pending
};

// Gives every row of `content` (deleted ones too) an id from `next` on;
// returns the next free id.
RowId giveRowIds(ProposalContent &content, RowId next);

// Posted insertions, modifications and deletions not yet written, of the
// proposal table or of the item table.
int pendingProposalChanges(const ProposalContent &content);
int pendingItemChanges(const ProposalContent &content);

// After a successful write: every change but those of the `failures` rows is
// no longer pending.
void settleChanges(ProposalContent &content, const std::vector<ReconcileFailure> &failures);

} // namespace orcavix
