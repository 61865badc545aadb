#pragma once
#include "proposal/tables/item_fields.h"
#include "proposal/tables/proposal_record.h"
#include "proposal/values/decimal_sum.h"
#include "proposal/values/display_format.h"
#include "proposal/values/display_formats.h"
#include "proposal/values/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The proposal table and its item table with their cursors, edit states and hooks.
namespace orcavix {

enum class DataState { Inactive, Browse, Edit, Insert };

class TablePair;

// What a window may attach to a field, kept by name across opens.
struct FieldProps
{
    std::string displayLabel; // empty: the field's name
    std::string editMask;
    std::string displayFormat;
    // Runs while a new value is being stored; sees the new value; may throw to refuse it.
    std::function<void(const Value &newValue)> onValidate;
    // Replaces the field's display text; gets the value shown.
    std::function<std::string(const Value &)> onGetText;
};

// Notifications for views over a table.
enum class TableEvent { Opened, Closed, Scrolled, RecordChanged, RowsChanged, StateChanged };

// One table of the pair: the proposal table or its nested item table, with a
// current record, an edit buffer and the usual navigation.
class Table
{
public:
    const std::string &name() const { return m_name; }
    bool isActive() const;
    DataState state() const { return m_state; }
    bool isEditing() const { return m_state == DataState::Edit || m_state == DataState::Insert; }

    const std::vector<FieldDef> &fields() const;
    // Index of a field, or -1.
    int fieldIndex(std::string_view name) const;
    // Index of a field; throws when the table has no such field.
    int requireField(std::string_view name) const;
    // `field` (a position resolved before) when the table has it; throws
    // as requireField(name) when it is absent.
    int requireField(int field, std::string_view name) const;
    // The item table's known fields, resolved when the pair opens; all
    // absent for the proposal table and while the pair is closed.
    const ItemFields &itemFields() const { return m_itemFields; }
    FieldProps &props(std::string_view fieldName);
    const FieldProps *findProps(std::string_view fieldName) const;
    std::string displayLabel(std::string_view fieldName) const;

    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // Position of the current record, from 0; -1 when there is none.
    int recNo() const { return m_recNo; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void next();
    void prior();
    void last();
    // Moves to a position (clamped); staying on the current record is no move.
    void moveTo(int recNo);

    void edit();
    void insert();
    void append();
    // Throws "Itens: a tabela não está em edição" (or "Proposta: ...") when
    // not editing.
    void post();
    void cancel();
    void remove();
    // Posts when the record holds unposted assignments, drops the edit otherwise.
    void checkBrowseMode();
    // True while the record in editing holds assignments not yet posted.
    bool isModified() const { return m_modified; }
    // Posted insertions, modifications and deletions not yet written.
    int changeCount() const;

    // Values of the current record (its edit buffer while editing). Null when
    // there is no current record.
    const Value &value(int field) const;
    const Value &value(std::string_view field) const { return value(requireField(field)); }
    bool isNull(std::string_view field) const { return value(field).isNull(); }
    // Text as held (text fields), C-locale number text otherwise; empty for null.
    std::string asString(std::string_view field) const;
    // Number; null reads as 0.
    double asFloat(std::string_view field) const;
    // Assigns through the storing rules and the validation hook; starts editing.
    void setValue(int field, Value v);
    void setValue(std::string_view field, Value v) { setValue(requireField(field), std::move(v)); }
    void setText(std::string_view field, std::string_view cp1252);
    void setFloat(std::string_view field, std::optional<double> v);
    // Text for display: hook, display format, edit mask, or the plain value.
    std::string displayText(int field) const { return displayTextAt(m_recNo, field); }
    // Display text of a field of the row at a view position, without moving.
    std::string displayTextAt(int recNo, int field) const;
    std::string displayText(std::string_view field) const
    {
        return displayText(requireField(field));
    }
    // Values of a row by view position, without moving (for grids).
    const std::vector<Value> &rowValues(int recNo) const;

    // Hooks.
    std::function<void()> afterScroll;
    // Raises an error carrying the reconcile failure's message.
    std::function<void(const std::string &message)> onReconcileError;
    // Run by post before anything is stored: controls hand over pending input.
    // Returns an id for removeBeforePost; a hook may throw to refuse the post.
    int addBeforePost(std::function<void()> hook);
    void removeBeforePost(int id);
    // Views register here; events are held back while updates are suspended.
    int addObserver(std::function<void(TableEvent)> observer);
    void removeObserver(int id);
    void disableControls();
    void enableControls();

private:
    friend class TablePair;
    Table(TablePair &pair, std::string name, bool detail);
    StoredRow *currentRow();
    const StoredRow *currentRow() const;
    std::vector<Value> &buffer() { return m_buffer; }
    void notify(TableEvent e);
    void scrolled();
    void resetCursor();
    void rebuildOrder();
    bool idxLess(int a, int b) const;
    void reposition(int recNo);
    // Starts inserting a new row, at the cursor or after the last row.
    void insertRow(bool atCursor);

    TablePair &m_pair;
    std::string m_name;
    // `why` after the table's name as the user knows it ("Itens: ...").
    std::string refusal(const std::string &why) const;
    bool m_detail;
    DataState m_state = DataState::Inactive;
    int m_recNo = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    std::vector<Value> m_buffer;
    // Detail: storage indices of the current header's items in IDX order.
    std::vector<int> m_order;
    ItemFields m_itemFields;
    std::map<std::string, FieldProps, std::less<>> m_props;
    std::vector<std::pair<int, std::function<void(TableEvent)>>> m_observers;
    int m_nextObserver = 1;
    std::vector<std::pair<int, std::function<void()>>> m_beforePost;
    int m_suspended = 0;
    bool m_pendingEvent = false;
};

// Holds a table's notifications back while it lives, for changes to many
// rows: views follow once, at the end, whichever way the scope is left.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(Table &t) : m_table(t) { m_table.disableControls(); }
    ~ControlsDisabled() { m_table.enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    Table &m_table;
};

// The proposal table with its nested item table (cdsLicitacao and cdsItens).
class TablePair
{
public:
    explicit TablePair(std::string headerName = "cdsLicitacao", std::string itemName = "cdsItens");
    TablePair(const TablePair &) = delete;
    TablePair &operator=(const TablePair &) = delete;

    Table &header() { return m_header; }
    Table &items() { return m_items; }
    const Table &header() const { return m_header; }
    const Table &items() const { return m_items; }

    bool isOpen() const { return m_open; }
    // Replaces the whole content; the first record becomes current.
    void open(ProposalContent data);
    // Discards all records and pending changes.
    void close();
    const ProposalContent &data() const { return m_data; }

    // HasPendingChanges: the four conditions, either change log not empty, or
    // either current record holding unposted assignments.
    bool hasPendingChanges() const;

    // Sums over the current header's items; empty when nothing contributes.
    // Each is the exact decimal sum of the values as the file writes them
    // (Valor x Qtde multiplied exactly), rounded once: as a double here, and
    // to the display format's decimals in the texts, so the last printed
    // decimal is never binary noise.
    std::optional<double> qtdeTotal() const { return m_qtdeTotal; }
    std::optional<double> total() const { return m_total; }
    // The total's exact digits; empty also for a total beyond the double range.
    std::optional<DecimalDigits> exactTotal() const;
    std::string qtdeTotalText() const;
    std::string totalText() const;
    // The total by another display format (the printout's own).
    std::string totalText(const std::string &format, const NumberSeparators &seps) const;
    std::string qtdeTotalFormat = formats::Quantity;
    std::string totalFormat = formats::Money;

    // Separators for display texts (the desktop's, set by the windows).
    NumberSeparators separators;
    char dateSeparator = '/';

    // Finishes any edit in progress (posted if changed, dropped if not).
    void finishEdits();
    // After a successful write: every change but those of the failed rows
    // (see mergeChanges) is no longer pending.
    void commitChanges(const std::vector<ReconcileFailure> &failures);

    // Applies the standard masks, labels and formats of the proposal fields
    // (done at construction; windows adjust them afterwards).
    void applyStandardFieldProps();

private:
    friend class Table;
    ProposalRecord *currentRecord();
    const ProposalRecord *currentRecord() const;
    void recomputeTotals();
    // Puts a row's terms into the totals (sign +1) or takes them out (-1).
    void countInTotals(const std::vector<Value> &values, int sign);
    // The totals' doubles from the sums.
    void publishTotals();
    void detailFollowsHeader();
    RowId newRowId() { return m_nextRowId++; }

    ProposalContent m_data;
    RowId m_nextRowId = 1; // never reused while the pair lives
    bool m_open = false;
    Table m_header;
    Table m_items;
    // The exact sums, their number of terms (none: no total) and their
    // nearest doubles.
    DecimalSum m_qtdeSum;
    DecimalSum m_totalSum;
    int64_t m_qtdeTerms = 0;
    int64_t m_totalTerms = 0;
    std::optional<double> m_qtdeTotal;
    std::optional<double> m_total;
};

} // namespace orcavix
