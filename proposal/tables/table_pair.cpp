/*
 * Implements two cursors over one ProposalContent owned by their TablePair: a header table over
 * the proposals and a detail table over the current proposal's items. Each table browses by record
 * number, edits a copy of the current row in a buffer and writes it back on post, logging the
 * change in the row. The detail lists its items in IDX order through m_order, rebuilt whenever the
 * header moves, and editing an item puts its proposal in edit first. Leaving a row posts it when
 * modified and cancels it otherwise. The pair keeps running sums of quantities and of value times
 * quantity, updated per posted row, and observers hear of scrolls, state and row changes unless
 * controls are disabled.
 */
#include "proposal/tables/table_pair.h"

#include "proposal/base/error.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/edit_mask.h"
#include "proposal/values/text_forms.h"

#include <algorithm>
#include <cmath>

namespace orcavix {

namespace {

// A function-local static lives for the whole program, so references to it may be returned for
// cells and rows that do not exist.
const Value &nullValue()
{
    static const Value v;
    return v;
}

const std::vector<Value> &noValues()
{
    static const std::vector<Value> v;
    return v;
}

// Takes a row out of its table; one read from the file goes to the deleted
// rows, with its old values, so that the save can find it.
template <class Row> void removeRow(std::vector<Row> &rows, size_t index, std::vector<Row> &deleted)
{
    Row &row = rows[index];
    // A row still Inserted was never written, so it just disappears; any other row keeps its old
    // values in the deleted list.
    if (row.status != RowStatus::Inserted) {
        row.logDeletion();
        deleted.push_back(std::move(row));
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace

// ---------------------------------------------------------------- Table

Table::Table(TablePair &pair, std::string name, bool detail)
    : m_pair(pair), m_name(std::move(name)), m_detail(detail)
{
}

bool Table::isActive() const
{
    // The detail table is active only when the packet defines a nested table.
    return m_pair.m_open && (!m_detail || !m_pair.m_data.nestedFieldName.empty());
}

const std::vector<FieldDef> &Table::fields() const
{
    static const std::vector<FieldDef> none;
    // A closed pair has no fields, so every lookup by name gives -1.
    if (!m_pair.m_open)
        return none;
    return m_detail ? m_pair.m_data.itemFields : m_pair.m_data.headerFields;
}

int Table::fieldIndex(std::string_view name) const
{
    return fieldIndexIn(fields(), name);
}

std::string Table::refusal(const std::string &why) const
{
    return std::string(m_detail ? "Itens" : "Proposta") + ": " + why;
}

int Table::requireField(std::string_view name) const
{
    return requireField(fieldIndex(name), name);
}

int Table::requireField(int i, std::string_view name) const
{
    // A closed table is refused as closed before the field is blamed, since a closed table has no
    // fields at all.
    if (i < 0) {
        if (!m_pair.m_open)
            throw Error(refusal("a tabela está fechada"));
        throw Error(refusal("o campo \"" + std::string(name) + "\" não existe"));
    }
    return i;
}

FieldProps &Table::props(std::string_view fieldName)
{
    // Properties are created empty on first use and kept by field name, not position, so they hold
    // across opens and closes of the pair.
    auto it = m_props.find(fieldName);
    if (it == m_props.end())
        it = m_props.emplace(std::string(fieldName), FieldProps{}).first;
    return it->second;
}

const FieldProps *Table::findProps(std::string_view fieldName) const
{
    auto it = m_props.find(fieldName);
    return it == m_props.end() ? nullptr : &it->second;
}

std::string Table::displayLabel(std::string_view fieldName) const
{
    const FieldProps *p = findProps(fieldName);
    if (p && !p->displayLabel.empty())
        return p->displayLabel;
    return std::string(fieldName);
}

int Table::recordCount() const
{
    if (!isActive())
        return 0;
    // The detail counts m_order, which holds only the current proposal's items, while the header
    // counts every proposal.
    if (m_detail)
        return static_cast<int>(m_order.size());
    return static_cast<int>(m_pair.m_data.records.size());
}

StoredRow *Table::currentRow()
{
    return const_cast<StoredRow *>(std::as_const(*this).currentRow());
}

const StoredRow *Table::currentRow() const
{
    if (m_recNo < 0 || m_recNo >= recordCount())
        return nullptr;
    if (m_detail) {
        const ProposalRecord *h = m_pair.currentRecord();
        // A detail record number is a position in IDX order, turned into a storage index through
        // m_order.
        return h ? &h->items[m_order[m_recNo]] : nullptr;
    }
    return &m_pair.m_data.records[m_recNo];
}

const std::vector<Value> &Table::rowValues(int recNo) const
{
    // The row being edited reads from the buffer, so displays show values set but not yet posted.
    if (recNo == m_recNo && isEditing())
        return m_buffer;
    if (recNo < 0 || recNo >= recordCount())
        return noValues();
    // m_order is empty when there is no current proposal, so the range check above keeps
    // currentRecord from being null here.
    if (m_detail)
        return m_pair.currentRecord()->items[m_order[recNo]].values;
    return m_pair.m_data.records[recNo].values;
}

const Value &Table::value(int field) const
{
    const auto &row = rowValues(m_recNo);
    if (field < 0 || static_cast<size_t>(field) >= row.size())
        return nullValue();
    return row[field];
}

void Table::notify(TableEvent e)
{
    // While controls are disabled, every event is folded into one pending flag, replayed later as
    // RowsChanged whatever the event was.
    if (m_suspended > 0) {
        m_pendingEvent = true;
        return;
    }
    // Copy: an observer may add or remove observers.
    auto observers = m_observers;
    for (auto &o : observers)
        o.second(e);
}

int Table::addObserver(std::function<void(TableEvent)> observer)
{
    // Observers and before-post hooks take ids from one counter, so an id given out names only one
    // of them.
    m_observers.emplace_back(m_nextObserver, std::move(observer));
    return m_nextObserver++;
}

int Table::addBeforePost(std::function<void()> hook)
{
    m_beforePost.emplace_back(m_nextObserver, std::move(hook));
    return m_nextObserver++;
}

void Table::removeBeforePost(int id)
{
    std::erase_if(m_beforePost, [id](const auto &h) { return h.first == id; });
}

void Table::removeObserver(int id)
{
    std::erase_if(m_observers, [id](const auto &o) { return o.first == id; });
}

void Table::disableControls()
{
    ++m_suspended;
}

void Table::enableControls()
{
    // Calls nest: only the call that brings the count back to zero replays the pending event, and
    // a call at zero does nothing.
    if (m_suspended > 0 && --m_suspended == 0 && m_pendingEvent) {
        m_pendingEvent = false;
        notify(TableEvent::RowsChanged);
    }
}

void Table::resetCursor()
{
    // Any edit is dropped without posting, and the detail rebuilds its order before the count is
    // read, so the cursor lands on the first item in IDX order.
    m_state = isActive() ? DataState::Browse : DataState::Inactive;
    m_modified = false;
    m_buffer.clear();
    if (m_detail)
        rebuildOrder();
    m_recNo = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
}

bool Table::idxLess(int a, int b) const
{
    // The IDX index: ascending Item, nulls first, storage order among equals.
    const ProposalRecord *h = m_pair.currentRecord();
    // With no Item field, rows keep storage order.
    if (const int item = m_itemFields.item; item >= 0) {
        const Value &va = h->items[a].values[item];
        const Value &vb = h->items[b].values[item];
        if (va.isNull() != vb.isNull())
            return va.isNull();
        // Nulls sort first, and two nulls fall to storage order. Example: Items 3, null and 1
        // stored at 0, 1 and 2 give the order 1, 2, 0.
        if (!va.isNull() && va.asInteger() != vb.asInteger())
            return va.asInteger() < vb.asInteger();
    }
    return a < b;
}

void Table::rebuildOrder()
{
    m_order.clear();
    const ProposalRecord *h = m_pair.currentRecord();
    // With no proposal or no nested table, the order stays empty and the detail has no records.
    if (!h || m_pair.m_data.nestedFieldName.empty())
        return;
    m_order.resize(h->items.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return idxLess(a, b); });
}

void Table::reposition(int recNo)
{
    // Only the posted row may be out of place: move it, keep the rest.
    const int row = m_order[recNo];
    // Ties break by storage index, so the order is strict. Example: order 0, 1, 2 with Items 1, 2,
    // 3, and row 0 changed to 5. Row 0 no longer sorts before row 1, so it is taken out, and
    // lower_bound places it after the other two, at position 2, where the cursor follows it.
    const bool afterPrev = recNo == 0 || idxLess(m_order[recNo - 1], row);
    const bool beforeNext =
        recNo + 1 >= static_cast<int>(m_order.size()) || idxLess(row, m_order[recNo + 1]);
    if (afterPrev && beforeNext) {
        m_recNo = recNo;
        return;
    }
    m_order.erase(m_order.begin() + recNo);
    auto place = std::lower_bound(m_order.begin(), m_order.end(), row,
                                  [this](int a, int b) { return idxLess(a, b); });
    m_recNo = static_cast<int>(place - m_order.begin());
    m_order.insert(place, row);
}

void Table::scrolled()
{
    // The detail follows the new proposal before observers hear of the scroll, so they see its
    // items; afterScroll runs only for the header and only when it holds records.
    if (!m_detail) {
        m_pair.detailFollowsHeader();
        notify(TableEvent::Scrolled);
        if (afterScroll && recordCount() > 0)
            afterScroll();
    } else {
        notify(TableEvent::Scrolled);
    }
}

void Table::first()
{
    // checkBrowseMode posts or cancels an open edit first; observers are told even when the cursor
    // was already first.
    checkBrowseMode();
    m_recNo = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
    scrolled();
}

void Table::last()
{
    checkBrowseMode();
    // On an empty table the cursor becomes -1 with both m_bof and m_eof set.
    m_recNo = recordCount() - 1;
    m_eof = true;
    m_bof = recordCount() == 0;
    scrolled();
}

void Table::next()
{
    checkBrowseMode();
    if (m_recNo + 1 < recordCount()) {
        ++m_recNo;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        // At the last record nothing moves and no observer is told; only m_eof is set.
        m_eof = true;
    }
}

void Table::prior()
{
    checkBrowseMode();
    if (m_recNo > 0) {
        --m_recNo;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        m_bof = true;
    }
}

void Table::moveTo(int recNo)
{
    if (recordCount() == 0)
        return;
    // Out-of-range numbers are clamped, so moveTo(99) on 5 records goes to 4; an empty table or
    // the current position returns without leaving an edit.
    recNo = std::clamp(recNo, 0, recordCount() - 1);
    if (recNo == m_recNo)
        return;
    checkBrowseMode();
    m_recNo = recNo;
    m_bof = m_eof = false;
    scrolled();
}

void Table::edit()
{
    if (!isActive())
        throw Error(refusal("a tabela está fechada"));
    if (isEditing())
        return;
    // An item change is a change of its proposal, so the header enters edit first; on an empty
    // table edit appends a new row instead.
    if (m_detail)
        m_pair.m_header.edit();
    if (recordCount() == 0) {
        append();
        return;
    }
    m_buffer = currentRow()->values;
    // m_modified stays false until setValue, so posting an untouched edit logs nothing.
    m_modified = false;
    m_state = DataState::Edit;
    notify(TableEvent::StateChanged);
}

void Table::insert()
{
    insertRow(true);
}

void Table::append()
{
    insertRow(false);
}

void Table::insertRow(bool atCursor)
{
    if (!isActive())
        throw Error(refusal("a tabela está fechada"));
    checkBrowseMode();
    if (m_detail)
        m_pair.m_header.edit();
    // insert places the row at the cursor, or at 0 on an empty table, and append places it after
    // the last record. A new item is stored at the end of items but placed in m_order at pos, so
    // it may sit out of IDX order until post repositions it.
    const int pos = atCursor ? std::max(m_recNo, 0) : recordCount();
    auto fill = [this](StoredRow &row) {
        row.values.resize(fields().size());
        // Inserting marks a row not yet posted: the totals skip it, cancel drops it and settle
        // leaves it alone.
        row.status = RowStatus::Inserting;
        row.id = m_pair.newRowId();
    };
    if (m_detail) {
        ProposalRecord *h = m_pair.currentRecord();
        if (!h)
            throw Error(refusal("não há proposta onde incluir o item"));
        fill(h->items.emplace_back());
        m_order.insert(m_order.begin() + pos, static_cast<int>(h->items.size() - 1));
    } else {
        auto &records = m_pair.m_data.records;
        fill(*records.emplace(records.begin() + pos));
    }
    m_recNo = pos;
    // A new proposal has no items, so the detail follows it to an empty list.
    if (!m_detail)
        m_pair.detailFollowsHeader();
    m_buffer = currentRow()->values;
    m_modified = false;
    m_state = DataState::Insert;
    m_bof = m_eof = false;
    notify(TableEvent::RowsChanged);
}

void Table::post()
{
    if (!isEditing())
        throw Error(refusal("a tabela não está em edição"));
    auto hooks = m_beforePost; // a hook may add or remove hooks
    for (auto &hook : hooks)
        hook.second();
    // Before a proposal posts, its item's edit is posted or cancelled, so that item change lands
    // first.
    if (!m_detail)
        m_pair.m_items.checkBrowseMode();
    // m_recNo and m_order still hold the row's place from before the post, so this finds the
    // edited row.
    StoredRow *row = currentRow();
    // The totals follow the row: its old terms out, its new ones in, at the
    // same cost whatever the number of items.
    if (m_detail && row->status != RowStatus::Inserting)
        m_pair.countInTotals(row->values, -1);
    if (m_state == DataState::Insert) {
        row->values = std::move(m_buffer);
        row->status = RowStatus::Inserted;
    } else if (m_modified) {
        // The old values are logged before the buffer replaces them; an untouched edit writes
        // nothing and keeps the row's status.
        row->logModification();
        row->values = std::move(m_buffer);
    }
    m_buffer.clear();
    m_modified = false;
    m_state = DataState::Browse;
    if (m_detail) {
        // Example: an item of quantity 2 at 10.00 changed to quantity 3 takes 20.00 out of the
        // total and puts 30.00 in.
        m_pair.countInTotals(row->values, +1);
        m_pair.publishTotals();
        // Keep the cursor on the posted row wherever IDX now puts it.
        reposition(m_recNo);
    }
    notify(TableEvent::RowsChanged);
}

void Table::cancel()
{
    if (!isEditing())
        return;
    // Cancelling a proposal's edit cancels its item's edit too, without posting it.
    if (!m_detail)
        m_pair.m_items.cancel();
    bool wasInsert = m_state == DataState::Insert;
    m_buffer.clear();
    m_modified = false;
    m_state = DataState::Browse;
    if (wasInsert) {
        // A row that was never posted disappears.
        if (m_detail) {
            ProposalRecord *h = m_pair.currentRecord();
            int storageIndex = m_order[m_recNo];
            h->items.erase(h->items.begin() + storageIndex);
            // The order is rebuilt from storage after the erase, since erasing can shift the
            // storage indexes m_order holds.
            rebuildOrder();
        } else {
            m_pair.m_data.records.erase(m_pair.m_data.records.begin() + m_recNo);
        }
        // The cursor moves back one when it was on the last record, and to -1 when none are left.
        if (m_recNo >= recordCount())
            m_recNo = recordCount() - 1;
        if (!m_detail)
            m_pair.detailFollowsHeader();
        m_eof = recordCount() == 0;
        notify(TableEvent::RowsChanged);
    } else {
        notify(TableEvent::RecordChanged);
    }
}

void Table::checkBrowseMode()
{
    if (!isEditing())
        return;
    // An item row being changed is a change of its proposal record too.
    const bool detailModified =
        !m_detail && m_pair.m_items.isEditing() && m_pair.m_items.isModified();
    // A proposal with no changes of its own still posts when its item holds changes, and that post
    // posts the item through the proposal's post.
    if (m_modified || detailModified)
        post();
    else
        cancel();
}

void Table::remove()
{
    if (!isActive())
        throw Error(refusal("a tabela está fechada"));
    // Removing a row not yet posted is a cancel.
    if (m_state == DataState::Insert) {
        cancel();
        return;
    }
    if (recordCount() == 0)
        throw Error(refusal("a tabela está vazia"));
    m_buffer.clear();
    m_modified = false;
    m_state = DataState::Browse;
    if (m_detail) {
        // Removing an item puts its proposal in edit, and the totals are counted again over the
        // items left.
        m_pair.m_header.edit();
        ProposalRecord *h = m_pair.currentRecord();
        removeRow(h->items, m_order[m_recNo], h->deletedItems);
        rebuildOrder();
        m_pair.recomputeTotals();
    } else {
        removeRow(m_pair.m_data.records, m_recNo, m_pair.m_data.deletedRecords);
    }
    if (m_recNo >= recordCount())
        m_recNo = recordCount() - 1;
    m_eof = recordCount() == 0;
    notify(TableEvent::RowsChanged);
    // The scroll after the row change makes the header's detail follow the proposal now under the
    // cursor.
    scrolled();
}

int Table::changeCount() const
{
    if (!m_pair.m_open)
        return 0;
    return m_detail ? pendingItemChanges(m_pair.m_data) : pendingProposalChanges(m_pair.m_data);
}

void Table::setValue(int field, Value v)
{
    if (field < 0 || static_cast<size_t>(field) >= fields().size())
        throw Error(refusal("não há campo número " + std::to_string(field)));
    const FieldDef &def = fields()[field];
    // Each type takes its own kinds: Text and Memo take texts, fitted through storedFieldText.
    // Integer takes a whole Float in the int32 range, so 3.0 becomes 3 while 3.5 or 3e10 are
    // refused, and Float widens an Integer. Null passes for every type but Nested.
    switch (def.type) {
    case FieldType::Text:
    case FieldType::Memo:
        if (v.kind() == Value::Kind::Bytes)
            v = Value::bytes(storedFieldText(def, v.asBytes()));
        else if (!v.isNull())
            throw Error(refusal("o campo " + displayLabel(def.name) + " recebe texto"));
        break;
    case FieldType::Integer:
        if (v.kind() == Value::Kind::Float) {
            double d = v.asFloat();
            if (!std::isfinite(d) || d != std::trunc(d) || d < INT32_MIN || d > INT32_MAX)
                throw Error(notAnIntegerFor(formatDecimal(d), displayLabel(def.name)));
            v = Value::integer(static_cast<int32_t>(d));
        } else if (v.kind() == Value::Kind::Bytes) {
            throw Error(refusal("o campo " + displayLabel(def.name) + " recebe um número"));
        }
        break;
    case FieldType::Float:
        if (v.kind() == Value::Kind::Integer)
            v = Value::number(v.asInteger());
        else if (v.kind() == Value::Kind::Bytes)
            throw Error(refusal("o campo " + displayLabel(def.name) + " recebe um número"));
        break;
    case FieldType::Nested:
        throw Error(refusal("o campo " + displayLabel(def.name) + " não recebe valores"));
    }
    // Conversion and checks come before edit, so a refused value leaves the table's state as it
    // was. An exception from onValidate leaves the table in edit with the buffer unchanged.
    if (!isEditing())
        edit();
    if (const FieldProps *p = findProps(def.name); p && p->onValidate)
        p->onValidate(v);
    m_buffer[field] = std::move(v);
    m_modified = true;
    notify(TableEvent::RecordChanged);
}

void Table::setText(std::string_view field, std::string_view cp1252)
{
    setValue(field, Value::bytes(std::string(cp1252)));
}

void Table::setFloat(std::string_view field, std::optional<double> v)
{
    setValue(field, v ? Value::number(*v) : Value());
}

std::string Table::asString(std::string_view field) const
{
    return valueText(value(field));
}

double Table::asFloat(std::string_view field) const
{
    const Value &v = value(field);
    // A text is read as a decimal number; an unreadable text, or a value with no number, gives 0.
    if (v.kind() == Value::Kind::Bytes)
        return parseDecimalText(v.asBytes()).value_or(0);
    return v.asNumber().value_or(0);
}

std::string Table::displayTextAt(int recNo, int field) const
{
    const auto &f = fields();
    if (field < 0 || static_cast<size_t>(field) >= f.size())
        return {};
    const FieldDef &def = f[field];
    const FieldProps *p = findProps(def.name);
    const auto &row = rowValues(recNo);
    static const Value null;
    const Value &v = static_cast<size_t>(field) < row.size() ? row[field] : null;
    // onGetText, when set, gives the text of every kind, null included. Otherwise a float follows
    // the field's display format or the default one, and a text field with an edit mask is shown
    // through the mask.
    if (p && p->onGetText)
        return p->onGetText(v);
    if (v.kind() == Value::Kind::Float) {
        if (p && !p->displayFormat.empty())
            return formatFloat(v.asFloat(), p->displayFormat, m_pair.separators);
        return defaultFloatText(v.asFloat(), m_pair.separators);
    }
    if (v.kind() == Value::Kind::Bytes && def.type == FieldType::Text && p && !p->editMask.empty())
        return EditMask::parse(p->editMask, m_pair.dateSeparator).displayText(v.asBytes());
    return valueText(v);
}

// ---------------------------------------------------------------- TablePair

TablePair::TablePair(std::string headerName, std::string itemName)
    : m_header(*this, std::move(headerName), false), m_items(*this, std::move(itemName), true)
{
    // Standard properties are set once here, and close keeps them.
    applyStandardFieldProps();
}

ProposalRecord *TablePair::currentRecord()
{
    // The header's rows are the content's ProposalRecords, so its current row is cast down to one.
    return static_cast<ProposalRecord *>(m_header.currentRow());
}

const ProposalRecord *TablePair::currentRecord() const
{
    return static_cast<const ProposalRecord *>(m_header.currentRow());
}

void TablePair::open(ProposalContent data)
{
    // Closing first means observers hear Closed for earlier content before Opened, and row ids
    // carry on from m_nextRowId rather than restarting.
    close();
    m_data = std::move(data);
    m_nextRowId = giveRowIds(m_data, m_nextRowId);
    m_open = true;
    // Item positions are resolved before the cursors reset, since rebuildOrder sorts by the Item
    // position.
    m_items.m_itemFields = ItemFields(m_data.itemFields);
    m_header.resetCursor();
    m_items.resetCursor();
    recomputeTotals();
    m_header.notify(TableEvent::Opened);
    m_items.notify(TableEvent::Opened);
    if (m_header.afterScroll && m_header.recordCount() > 0)
        m_header.afterScroll();
}

void TablePair::close()
{
    bool wasOpen = m_open;
    // m_open is cleared first, so resetCursor leaves both tables Inactive with no records; Closed
    // goes out only when something was open, items before header.
    m_open = false;
    m_data = ProposalContent{};
    m_items.m_itemFields = ItemFields();
    m_header.resetCursor();
    m_items.resetCursor();
    m_qtdeSum = {};
    m_totalSum = {};
    m_qtdeTerms = m_totalTerms = 0;
    m_qtdeTotal.reset();
    m_total.reset();
    if (wasOpen) {
        m_items.notify(TableEvent::Closed);
        m_header.notify(TableEvent::Closed);
    }
}

void TablePair::detailFollowsHeader()
{
    m_items.checkBrowseMode();
    // The item cursor goes back to the current proposal's first item in IDX order, and the totals
    // are counted again over its items.
    m_items.resetCursor();
    recomputeTotals();
    m_items.notify(TableEvent::RowsChanged);
}

bool TablePair::hasPendingChanges() const
{
    int count = 0;
    if (m_header.changeCount() > 0)
        ++count;
    if (m_header.isEditing() && m_header.isModified())
        ++count;
    if (m_items.changeCount() > 0)
        ++count;
    if (m_items.isEditing() && m_items.isModified())
        ++count;
    // Any one of four things is enough: logged changes in either table, or a modified edit open in
    // either.
    return count > 0;
}

void TablePair::recomputeTotals()
{
    m_qtdeSum = {};
    m_totalSum = {};
    m_qtdeTerms = m_totalTerms = 0;
    if (const ProposalRecord *h = currentRecord())
        for (const ItemRow &row : h->items)
            if (row.status != RowStatus::Inserting)
                countInTotals(row.values, +1);
    publishTotals();
}

void TablePair::countInTotals(const std::vector<Value> &values, int sign)
{
    const int qtde = m_items.m_itemFields.qtde;
    const int valor = m_items.m_itemFields.valor;
    // A missing field, or a value with no number, leaves that term out.
    const auto q = qtde >= 0 && qtde < int(values.size()) ? values[qtde].asNumber() : std::nullopt;
    const auto v =
        valor >= 0 && valor < int(values.size()) ? values[valor].asNumber() : std::nullopt;
    // sign +1 counts a row in and -1 takes it out. A row with a quantity counts in the quantity
    // sum, and only a row with both quantity and value counts value times quantity in the total.
    if (q) {
        sign > 0 ? m_qtdeSum.add(*q) : m_qtdeSum.subtract(*q);
        m_qtdeTerms += sign;
    }
    if (q && v) {
        sign > 0 ? m_totalSum.addProduct(*v, *q) : m_totalSum.subtractProduct(*v, *q);
        m_totalTerms += sign;
    }
}

void TablePair::publishTotals()
{
    m_qtdeTotal.reset();
    m_total.reset();
    // A sum with no terms publishes no total, so a proposal without quantities shows empty texts
    // rather than 0.
    if (m_qtdeTerms > 0)
        m_qtdeTotal = m_qtdeSum.value();
    if (m_totalTerms > 0)
        m_total = m_totalSum.value();
}

namespace {

// The exact digits rounded by the display format; a sum beyond what a
// double holds shows as the double would.
std::string sumText(const DecimalSum &sum, double nearest, const std::string &format,
                    const NumberSeparators &separators)
{
    // Rounding the exact digits avoids the double's binary error; a sum too large to be finite has
    // only the double to show.
    if (!std::isfinite(nearest))
        return formatFloat(nearest, format, separators);
    return formatFloat(sum.digits(), format, separators);
}

} // namespace

std::optional<DecimalDigits> TablePair::exactTotal() const
{
    // No total, or one too large for a double, gives no digits.
    if (!m_total || !std::isfinite(*m_total))
        return std::nullopt;
    return m_totalSum.digits();
}

std::string TablePair::qtdeTotalText() const
{
    return m_qtdeTotal ? sumText(m_qtdeSum, *m_qtdeTotal, qtdeTotalFormat, separators)
                       : std::string();
}

std::string TablePair::totalText() const
{
    return totalText(totalFormat, separators);
}

std::string TablePair::totalText(const std::string &format, const NumberSeparators &seps) const
{
    return m_total ? sumText(m_totalSum, *m_total, format, seps) : std::string();
}

void TablePair::finishEdits()
{
    // Items are finished before their proposal, posting modified rows and cancelling the rest.
    m_items.checkBrowseMode();
    m_header.checkBrowseMode();
}

void TablePair::commitChanges(const std::vector<ReconcileFailure> &failures)
{
    settleChanges(m_data, failures);
}

void TablePair::applyStandardFieldProps()
{
    // Properties are keyed by field name, so they apply to whatever packet is opened later, and a
    // field the packet lacks is simply never shown.
    m_header.props(fields::CEP).editMask = masks::Cep;
    for (const char *f : {fields::Telefone, fields::Fax, fields::Celular, fields::TelefoneContador})
        m_header.props(f).editMask = masks::Phone;
    m_items.props(fields::Un).displayLabel = "Unidade";
    auto &qtde = m_items.props(fields::Qtde);
    qtde.displayLabel = "Quantidade";
    m_items.props(fields::ValorTotal).displayLabel = "Valor Total";
    // Quantities may be fractional: their decimals show when there are any.
    qtde.displayFormat = formats::Quantity;
    m_items.props(fields::Valor).displayFormat = formats::Money;
    m_items.props(fields::ValorTotal).displayFormat = formats::Money;
}

} // namespace orcavix
