/*
 * Holds a proposal as two tables, a header table and an item table, over one shared PairData. Each
 * Table keeps a cursor, a state and an edit buffer; posting moves the buffer into the row and
 * keeps the original values for the merge. The item table shows only the current header's items,
 * sorted by Item through m_order. TablePair opens and closes the data, keeps the quantity and
 * value totals, and at save time merges pending changes into a re-read copy, then settles them.
 */
#include "proposal/proposal_record.h"

#include "proposal/edit_mask.h"
#include "proposal/error.h"
#include "proposal/field_masks.h"
#include "proposal/field_names.h"
#include "proposal/text_forms.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace orcavix {

namespace {

// Returned by reference for missing fields or rows, so callers get a stable null instead of a
// dangling reference.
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

} // namespace

// ---------------------------------------------------------------- Table

Table::Table(TablePair &pair, std::string name, bool detail)
    : m_pair(pair), m_name(std::move(name)), m_detail(detail)
{
}

// The item table is active only when the data has a nested item field; the header table needs only
// the pair to be open.
bool Table::isActive() const
{
    return m_pair.m_open && (!m_detail || !m_pair.m_data.nestedFieldName.empty());
}

const std::vector<FieldDef> &Table::fields() const
{
    static const std::vector<FieldDef> none;
    if (!m_pair.m_open)
        return none;
    return m_detail ? m_pair.m_data.itemFields : m_pair.m_data.headerFields;
}

int Table::fieldIndex(std::string_view name) const
{
    const auto &f = fields();
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Tells a closed pair, which has no fields at all, apart from a name that is simply absent.
int Table::requireField(std::string_view name) const
{
    int i = fieldIndex(name);
    if (i < 0) {
        if (!m_pair.m_open)
            throw Error(m_name + ": Cannot perform this operation on a closed dataset");
        throw Error(m_name + ": Field '" + std::string(name) + "' not found");
    }
    return i;
}

// Creates empty props on first use, so hooks, labels and formats can be set before any data is
// opened.
FieldProps &Table::props(std::string_view fieldName)
{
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

// For items this counts only the current header's rows, through m_order, not the items of every
// header.
int Table::recordCount() const
{
    if (!isActive())
        return 0;
    if (m_detail)
        return static_cast<int>(m_order.size());
    return static_cast<int>(m_pair.m_data.headers.size());
}

RowData *Table::currentRow()
{
    return const_cast<RowData *>(std::as_const(*this).currentRow());
}

const RowData *Table::currentRow() const
{
    // An m_recNo of -1 means no current row; any index past the count also gives nullptr.
    if (m_recNo < 0 || m_recNo >= recordCount())
        return nullptr;
    if (m_detail) {
        const HeaderData *h = m_pair.currentHeader();
        // m_order maps a cursor position to a storage index in the header's items.
        return h ? &h->items[m_order[m_recNo]] : nullptr;
    }
    return &m_pair.m_data.headers[m_recNo];
}

const std::vector<Value> &Table::rowValues(int recNo) const
{
    // While editing, the current row reads through the buffer, so unposted changes show.
    if (recNo == m_recNo && isEditing())
        return m_buffer;
    if (recNo < 0 || recNo >= recordCount())
        return noValues();
    if (m_detail)
        return m_pair.currentHeader()->items[m_order[recNo]].values;
    return m_pair.m_data.headers[recNo].values;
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
    // While controls are disabled, every event folds into one pending flag, which enableControls
    // replays as a single RowsChanged.
    if (m_suspended > 0) {
        m_pendingEvent = true;
        return;
    }
    // Copy: an observer may add or remove observers.
    auto observers = m_observers;
    for (auto &o : observers)
        o.second(e);
}

// Observers and before-post hooks draw ids from one shared counter, so an id names a single
// registration.
int Table::addObserver(std::function<void(TableEvent)> observer)
{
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
    // Only the outermost enable replays the pending event; nested disable and enable calls must
    // balance, and extra enables are ignored.
    if (m_suspended > 0 && --m_suspended == 0 && m_pendingEvent) {
        m_pendingEvent = false;
        notify(TableEvent::RowsChanged);
    }
}

void Table::resetCursor()
{
    // Drops any edit without posting. The cursor goes to the first row, or to -1 with eof set when
    // there are no rows.
    m_state = isActive() ? DataState::Browse : DataState::Inactive;
    m_modified = false;
    m_buffer.clear();
    if (m_detail)
        rebuildOrder();
    m_recNo = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
}

// Compares storage indexes of the current header's items; with no Item field, storage order alone
// decides.
bool Table::idxLess(int a, int b) const
{
    // The IDX index: ascending Item, nulls first, storage order among equals.
    const HeaderData *h = m_pair.currentHeader();
    if (m_itemField >= 0) {
        const Value &va = h->items[a].values[m_itemField];
        const Value &vb = h->items[b].values[m_itemField];
        // A null Item sorts before any number, so Items 3, null and 1 order as null, 1, 3.
        if (va.isNull() != vb.isNull())
            return va.isNull();
        if (!va.isNull() && va.asInteger() != vb.asInteger())
            return va.asInteger() < vb.asInteger();
    }
    return a < b;
}

void Table::rebuildOrder()
{
    m_order.clear();
    const HeaderData *h = m_pair.currentHeader();
    if (!h || m_pair.m_data.nestedFieldName.empty())
        return;
    m_itemField = fieldIndex(fields::Item);
    m_order.resize(h->items.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    // std::sort is not stable, but idxLess breaks ties by storage index, so equal Items keep their
    // storage order.
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return idxLess(a, b); });
}

void Table::reposition(int recNo)
{
    // Only the posted row may be out of place: move it, keep the rest.
    const int row = m_order[recNo];
    // When the posted row still sits between its neighbours, the order is already right and
    // nothing moves.
    const bool afterPrev = recNo == 0 || idxLess(m_order[recNo - 1], row);
    const bool beforeNext =
        recNo + 1 >= static_cast<int>(m_order.size()) || idxLess(row, m_order[recNo + 1]);
    if (afterPrev && beforeNext) {
        m_recNo = recNo;
        return;
    }
    // Otherwise the row is taken out and put back by binary search on the rest, which is still
    // sorted. With Items 1, 2, 3, 7 and the first changed to 5, it lands at position 2 and the
    // cursor follows it.
    m_order.erase(m_order.begin() + recNo);
    auto place = std::lower_bound(m_order.begin(), m_order.end(), row,
                                  [this](int a, int b) { return idxLess(a, b); });
    m_recNo = static_cast<int>(place - m_order.begin());
    m_order.insert(place, row);
}

void Table::scrolled()
{
    if (!m_detail) {
        // Moving the header cursor resets the item cursor to the new header's items and recomputes
        // the totals before observers hear of it.
        m_pair.detailFollowsHeader();
        notify(TableEvent::Scrolled);
        // afterScroll fires only for header moves, and only when there is a row to show.
        if (afterScroll && recordCount() > 0)
            afterScroll();
    } else {
        notify(TableEvent::Scrolled);
    }
}

void Table::first()
{
    checkBrowseMode();
    m_recNo = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
    scrolled();
}

void Table::last()
{
    checkBrowseMode();
    // On an empty table this leaves m_recNo at -1 with both bof and eof set.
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
        // At the last row, next only sets eof; the cursor stays and no scroll is reported.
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
    // Positions are clamped, so moveTo(99) on five rows goes to row 4. Moving to the current row
    // does nothing, not even a post.
    if (recordCount() == 0)
        return;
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
        throw Error(m_name + ": Cannot perform this operation on a closed dataset");
    if (isEditing())
        return;
    // Editing an item puts its header in edit too, so the header's own checkBrowseMode sees the
    // item change.
    if (m_detail)
        m_pair.m_header.edit();
    // Editing an empty table appends a row instead, which enters insert state.
    if (recordCount() == 0) {
        append();
        return;
    }
    // The buffer is a copy; the row itself changes only on post.
    m_buffer = currentRow()->values;
    m_modified = false;
    m_state = DataState::Edit;
    notify(TableEvent::StateChanged);
}

void Table::insert()
{
    if (!isActive())
        throw Error(m_name + ": Cannot perform this operation on a closed dataset");
    checkBrowseMode();
    if (m_detail) {
        m_pair.m_header.edit();
        HeaderData *h = m_pair.currentHeader();
        if (!h)
            throw Error(m_name + ": Cannot insert an item without a proposal record");
        RowData row;
        row.values.resize(fields().size());
        row.status = RowStatus::Inserting;
        h->items.push_back(std::move(row));
        // The new item goes at the cursor's position in m_order while its storage goes at the end
        // of items. With no current row it goes first.
        int pos = m_recNo < 0 ? 0 : m_recNo;
        m_order.insert(m_order.begin() + pos, static_cast<int>(h->items.size() - 1));
        m_recNo = pos;
    } else {
        HeaderData row;
        row.values.resize(fields().size());
        row.status = RowStatus::Inserting;
        int pos = m_recNo < 0 ? 0 : m_recNo;
        m_pair.m_data.headers.insert(m_pair.m_data.headers.begin() + pos, std::move(row));
        m_recNo = pos;
        // A new header has no items, so the item cursor is reset to that empty list.
        m_pair.detailFollowsHeader();
    }
    m_buffer = currentRow()->values;
    m_modified = false;
    m_state = DataState::Insert;
    m_bof = m_eof = false;
    notify(TableEvent::RowsChanged);
}

void Table::append()
{
    if (!isActive())
        throw Error(m_name + ": Cannot perform this operation on a closed dataset");
    checkBrowseMode();
    if (m_detail) {
        m_pair.m_header.edit();
        HeaderData *h = m_pair.currentHeader();
        if (!h)
            throw Error(m_name + ": Cannot insert an item without a proposal record");
        RowData row;
        row.values.resize(fields().size());
        row.status = RowStatus::Inserting;
        h->items.push_back(std::move(row));
        m_order.push_back(static_cast<int>(h->items.size() - 1));
    } else {
        HeaderData row;
        row.values.resize(fields().size());
        row.status = RowStatus::Inserting;
        m_pair.m_data.headers.push_back(std::move(row));
    }
    // An appended item sits at the end of m_order whatever its Item; post moves it to its sorted
    // place.
    m_recNo = recordCount() - 1;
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
        throw Error(m_name + ": Dataset not in edit or insert mode");
    // Before-post hooks run first and may still change the buffer through setValue.
    auto hooks = m_beforePost; // a hook may add or remove hooks
    for (auto &hook : hooks)
        hook.second();
    // Posting a header first settles its item edit, which checkBrowseMode on the items posts or
    // cancels.
    if (!m_detail)
        m_pair.m_items.checkBrowseMode();
    RowData *row = currentRow();
    // An inserted row takes the buffer whole and has no original, since it was never in the file.
    if (m_state == DataState::Insert) {
        row->values = std::move(m_buffer);
        row->status = RowStatus::Inserted;
    } else if (m_modified) {
        // Only the first modification saves the original values, and an Inserted row stays
        // Inserted. The merge therefore looks in the file for what was read, not for an
        // intermediate state.
        if (row->status == RowStatus::Unchanged) {
            row->original = std::make_unique<std::vector<Value>>(std::move(row->values));
            row->status = RowStatus::Modified;
        }
        row->values = std::move(m_buffer);
    }
    m_buffer.clear();
    m_modified = false;
    m_state = DataState::Browse;
    if (m_detail) {
        // Keep the cursor on the posted row wherever IDX now puts it.
        reposition(m_recNo);
        // Totals are recomputed because the quantity or the value may have changed.
        m_pair.recomputeTotals();
    }
    notify(TableEvent::RowsChanged);
}

void Table::cancel()
{
    if (!isEditing())
        return;
    // Cancelling a header also cancels the item being edited.
    if (!m_detail)
        m_pair.m_items.cancel();
    bool wasInsert = m_state == DataState::Insert;
    m_buffer.clear();
    m_modified = false;
    m_state = DataState::Browse;
    if (wasInsert) {
        // A row that was never posted disappears.
        if (m_detail) {
            HeaderData *h = m_pair.currentHeader();
            // The storage index is read from m_order before the erase. Erasing shifts later
            // storage indexes, so the order is rebuilt rather than patched.
            int storageIndex = m_order[m_recNo];
            h->items.erase(h->items.begin() + storageIndex);
            rebuildOrder();
        } else {
            m_pair.m_data.headers.erase(m_pair.m_data.headers.begin() + m_recNo);
        }
        // Cancelling an insert at the end moves the cursor back to the new last row, or to -1 when
        // the table is empty.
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

// The moves and inserts call this first, so leaving a row settles its edit.
void Table::checkBrowseMode()
{
    if (!isEditing())
        return;
    // An item row being changed is a change of its proposal record too.
    const bool detailModified =
        !m_detail && m_pair.m_items.isEditing() && m_pair.m_items.isModified();
    // Modified buffers post. Untouched ones cancel, which also discards a never-posted insert.
    if (m_modified || detailModified)
        post();
    else
        cancel();
}

void Table::remove()
{
    if (!isActive())
        throw Error(m_name + ": Cannot perform this operation on a closed dataset");
    // Deleting an unposted insert just cancels it; nothing goes to the deleted lists.
    if (m_state == DataState::Insert) {
        cancel();
        return;
    }
    if (recordCount() == 0)
        throw Error(m_name + ": Cannot perform this operation on an empty dataset");
    m_buffer.clear();
    m_modified = false;
    m_state = DataState::Browse;
    if (m_detail) {
        m_pair.m_header.edit();
        HeaderData *h = m_pair.currentHeader();
        int storageIndex = m_order[m_recNo];
        RowData &row = h->items[storageIndex];
        // A row inserted since the last save vanishes outright. Any other row moves to the deleted
        // list with its original values, which the merge uses to find it in the file.
        if (row.status != RowStatus::Inserted) {
            if (!row.original)
                row.original = std::make_unique<std::vector<Value>>(row.values);
            h->deletedItems.push_back(std::move(row));
        }
        h->items.erase(h->items.begin() + storageIndex);
        rebuildOrder();
        m_pair.recomputeTotals();
    } else {
        auto &headers = m_pair.m_data.headers;
        HeaderData &row = headers[m_recNo];
        if (row.status != RowStatus::Inserted) {
            if (!row.original)
                row.original = std::make_unique<std::vector<Value>>(row.values);
            m_pair.m_data.deletedHeaders.push_back(std::move(row));
        }
        headers.erase(headers.begin() + m_recNo);
    }
    if (m_recNo >= recordCount())
        m_recNo = recordCount() - 1;
    m_eof = recordCount() == 0;
    notify(TableEvent::RowsChanged);
    // scrolled follows the delete, so deleting a header also resets the items to the new current
    // header.
    scrolled();
}

int Table::changeCount() const
{
    if (!m_pair.m_open)
        return 0;
    // Rows still in Inserting state are not counted; they do not exist until posted.
    auto counted = [](const RowData &r) {
        return r.status == RowStatus::Modified || r.status == RowStatus::Inserted;
    };
    int n = 0;
    // The item count spans every header, not only the current one: two deleted items under one
    // header and one modified item under another make 3.
    if (m_detail) {
        for (const auto &h : m_pair.m_data.headers) {
            n += static_cast<int>(h.deletedItems.size());
            n += static_cast<int>(std::count_if(h.items.begin(), h.items.end(), counted));
        }
    } else {
        n += static_cast<int>(m_pair.m_data.deletedHeaders.size());
        for (const auto &h : m_pair.m_data.headers)
            n += counted(h) ? 1 : 0;
    }
    return n;
}

std::string Table::storedText(int field, std::string text) const
{
    const FieldDef &def = fields()[field];
    if (def.type == FieldType::Text) {
        // Text is cut to the field width, then its trailing spaces are dropped; width 5 turns "abc
        // def" into "abc".
        if (def.width > 0 && text.size() > static_cast<size_t>(def.width))
            text.resize(def.width);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    return text;
}

void Table::setValue(int field, Value v)
{
    if (field < 0 || static_cast<size_t>(field) >= fields().size())
        throw Error(m_name + ": Field index out of range");
    const FieldDef &def = fields()[field];
    switch (def.type) {
    case FieldType::Text:
    case FieldType::Memo:
        // Text and Memo fields take only bytes or null.
        if (v.kind() == Value::Kind::Bytes)
            v = Value::bytes(storedText(field, v.asBytes()));
        else if (!v.isNull())
            throw Error("Field '" + def.name + "' takes text");
        break;
    case FieldType::Integer:
        // A float goes into an integer field only when it is whole and fits 32 bits: 3.0 becomes
        // 3, while 3.5 or 3e10 throws.
        if (v.kind() == Value::Kind::Float) {
            double d = v.asFloat();
            if (!std::isfinite(d) || d != std::trunc(d) || d < INT32_MIN || d > INT32_MAX)
                throw Error("'" + formatDecimal(d) + "' is not a valid integer value");
            v = Value::integer(static_cast<int32_t>(d));
        } else if (v.kind() == Value::Kind::Bytes) {
            throw Error("Field '" + def.name + "' takes a number");
        }
        break;
    case FieldType::Float:
        if (v.kind() == Value::Kind::Integer)
            v = Value::number(v.asInteger());
        else if (v.kind() == Value::Kind::Bytes)
            throw Error("Field '" + def.name + "' takes a number");
        break;
    case FieldType::Nested:
        throw Error("Field '" + def.name + "' cannot be assigned");
    }
    // Setting a value starts an edit by itself, which appends a row when the table is empty.
    if (!isEditing())
        edit();
    // onValidate runs before the value is stored. It may throw to refuse the value, or set other
    // fields, as the pricing rules do.
    if (const FieldProps *p = findProps(def.name); p && p->onValidate)
        p->onValidate(v);
    // The value was converted above, so the buffer holds the field's own kind; m_modified makes
    // the next checkBrowseMode post.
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
    const Value &v = value(field);
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return formatInteger(v.asInteger());
    case Value::Kind::Float:
        return formatDecimal(v.asFloat());
    case Value::Kind::Bytes:
        return v.asBytes();
    }
    return {};
}

double Table::asFloat(std::string_view field) const
{
    const Value &v = value(field);
    switch (v.kind()) {
    case Value::Kind::Integer:
        return v.asInteger();
    case Value::Kind::Float:
        return v.asFloat();
    case Value::Kind::Bytes:
        // Text is parsed as a decimal; text that does not parse reads as 0, as does null.
        if (auto d = parseDecimalText(v.asBytes()))
            return *d;
        return 0;
    case Value::Kind::Null:
        break;
    }
    return 0;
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
    // A field past the end of the row, including when there is no row, shows as null.
    const Value &v = static_cast<size_t>(field) < row.size() ? row[field] : null;
    // onGetText overrides every other format, even for null.
    if (p && p->onGetText)
        return p->onGetText(v);
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return formatInteger(v.asInteger());
    case Value::Kind::Float:
        if (p && !p->displayFormat.empty())
            return formatFloat(v.asFloat(), p->displayFormat, m_pair.separators);
        return defaultFloatText(v.asFloat(), m_pair.separators);
    case Value::Kind::Bytes:
        // Edit masks apply only to Text fields.
        if (def.type == FieldType::Text && p && !p->editMask.empty())
            return EditMask::parse(p->editMask, m_pair.dateSeparator).displayText(v.asBytes());
        return v.asBytes();
    }
    return {};
}

// ---------------------------------------------------------------- TablePair

TablePair::TablePair(std::string headerName, std::string itemName)
    : m_header(*this, std::move(headerName), false), m_items(*this, std::move(itemName), true)
{
    // Standard labels and formats are set at construction, before any data, since props are kept
    // by field name.
    applyStandardFieldProps();
}

HeaderData *TablePair::currentHeader()
{
    return static_cast<HeaderData *>(m_header.currentRow());
}

const HeaderData *TablePair::currentHeader() const
{
    return static_cast<const HeaderData *>(m_header.currentRow());
}

void TablePair::open(PairData data)
{
    close();
    m_data = std::move(data);
    m_open = true;
    // The header cursor goes first, because the item cursor is built from the current header.
    m_header.resetCursor();
    m_items.resetCursor();
    recomputeTotals();
    m_header.notify(TableEvent::Opened);
    m_items.notify(TableEvent::Opened);
    // afterScroll fires once for the first row, as a header move would.
    if (m_header.afterScroll && m_header.recordCount() > 0)
        m_header.afterScroll();
}

void TablePair::close()
{
    bool wasOpen = m_open;
    // m_open is cleared before the cursors reset, so both come back inactive.
    m_open = false;
    m_data = PairData{};
    m_header.resetCursor();
    m_items.resetCursor();
    m_qtdeTotal.reset();
    m_total.reset();
    // Closed is sent only when something was open, and the items hear it before the header.
    if (wasOpen) {
        m_items.notify(TableEvent::Closed);
        m_header.notify(TableEvent::Closed);
    }
}

void TablePair::detailFollowsHeader()
{
    m_items.checkBrowseMode();
    m_items.resetCursor();
    recomputeTotals();
    m_items.notify(TableEvent::RowsChanged);
}

bool TablePair::hasPendingChanges() const
{
    // Counts stored changes and unposted modified buffers of either table; any one of them makes
    // the result true.
    int count = 0;
    if (m_header.changeCount() > 0)
        ++count;
    if (m_header.isEditing() && m_header.isModified())
        ++count;
    if (m_items.changeCount() > 0)
        ++count;
    if (m_items.isEditing() && m_items.isModified())
        ++count;
    return count > 0;
}

void TablePair::recomputeTotals()
{
    m_qtdeTotal.reset();
    m_total.reset();
    // With no current header, as on an empty or closed pair, both totals stay unset.
    const HeaderData *h = currentHeader();
    if (!h)
        return;
    int qtde = m_items.fieldIndex(fields::Qtde);
    int valor = m_items.fieldIndex(fields::Valor);
    auto number = [](const Value &v) -> std::optional<double> {
        if (v.kind() == Value::Kind::Float)
            return v.asFloat();
        if (v.kind() == Value::Kind::Integer)
            return v.asInteger();
        return std::nullopt;
    };
    // Unposted inserts are skipped. Rows of 2 x 10 and 3 x 5 give a total of 35 and a quantity
    // total of 5; a row with a quantity but no value adds to the quantity total only.
    for (const auto &row : h->items) {
        if (row.status == RowStatus::Inserting)
            continue;
        std::optional<double> q = qtde >= 0 ? number(row.values[qtde]) : std::nullopt;
        std::optional<double> v = valor >= 0 ? number(row.values[valor]) : std::nullopt;
        if (q)
            m_qtdeTotal = m_qtdeTotal.value_or(0) + *q;
        if (q && v)
            m_total = m_total.value_or(0) + *q * *v;
    }
}

std::string TablePair::qtdeTotalText() const
{
    // When no item has a quantity, the total stays unset and the text is empty, not "0".
    return m_qtdeTotal ? formatFloat(*m_qtdeTotal, qtdeTotalFormat, separators) : std::string();
}

std::string TablePair::totalText() const
{
    return m_total ? formatFloat(*m_total, totalFormat, separators) : std::string();
}

void TablePair::finishEdits()
{
    m_items.checkBrowseMode();
    m_header.checkBrowseMode();
}

void TablePair::applyStandardFieldProps()
{
    m_header.props(fields::CEP).editMask = masks::Cep;
    for (const char *f : {fields::Telefone, fields::Fax, fields::Celular, fields::TelefoneContador})
        m_header.props(f).editMask = masks::Phone;
    m_items.props(fields::Un).displayLabel = "Unidade";
    auto &qtde = m_items.props(fields::Qtde);
    qtde.displayLabel = "Quantidade";
    // Quantities may be fractional: their decimals show when there are any.
    qtde.displayFormat = formats::Quantity;
    m_items.props(fields::Valor).displayFormat = formats::Money;
    m_items.props(fields::ValorTotal).displayFormat = formats::Money;
}

// ---------------------------------------------------------------- merging a save

namespace {

// Values are compared as the file holds them: a decimal by its written form,
// so a value needing more than 16 significant digits still matches.
bool sameAsWritten(const Value &a, const Value &b)
{
    // Kinds must match, so integer 3 and float 3.0 differ.
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == Value::Kind::Float)
        return a.asFloat() == b.asFloat() ||
               formatDecimal(a.asFloat()) == formatDecimal(b.asFloat());
    return a == b;
}

bool rowMatches(const std::vector<Value> &wanted, const std::vector<Value> &row, int skipField)
{
    // skipField leaves one column out of the comparison; -1 compares every column.
    if (wanted.size() != row.size())
        return false;
    for (size_t i = 0; i < row.size(); ++i)
        if (static_cast<int>(i) != skipField && !sameAsWritten(wanted[i], row[i]))
            return false;
    return true;
}

size_t rowKey(const std::vector<Value> &row, int skipField)
{
    // Each compared column adds its kind and value to the key, floats by their written form. Rows
    // that rowMatches treats as equal therefore get the same key.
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
            // 0 and -0 compare equal, so they must hash alike.
            mix(hs(formatDecimal(v.asFloat() == 0 ? 0.0 : v.asFloat())));
            break;
        case Value::Kind::Bytes:
            mix(hs(v.asBytes()));
            break;
        }
    }
    return h;
}

// Item rows of one working header, found by their old values in O(1).
class ItemIndex
{
public:
    ItemIndex(HeaderData &header, int skipField) : m_header(header), m_skip(skipField) {}

    // The first row in file order that still has the old values.
    RowData *take(const std::vector<Value> &oldValues)
    {
        // The index is built on first use, so a header whose only item changes are inserts never
        // builds it.
        build();
        auto it = m_index.find(rowKey(oldValues, m_skip));
        if (it == m_index.end())
            return nullptr;
        // A bucket lists candidates in file order, and each is checked in full, since different
        // rows may share a key.
        for (size_t i : it->second) {
            RowData &row = m_header.items[i];
            if (!m_taken[i] && rowMatches(oldValues, row.values, m_skip)) {
                m_taken[i] = true; // a row answers one change only
                return &row;
            }
        }
        return nullptr;
    }

private:
    void build()
    {
        if (m_built)
            return;
        m_built = true;
        m_taken.assign(m_header.items.size(), false);
        m_index.reserve(m_header.items.size());
        for (size_t i = 0; i < m_header.items.size(); ++i)
            m_index[rowKey(m_header.items[i].values, m_skip)].push_back(i);
    }

    HeaderData &m_header;
    int m_skip;
    bool m_built = false;
    std::vector<bool> m_taken;
    std::unordered_map<size_t, std::vector<size_t>> m_index;
};

const char *const NotFound = "Record not found or changed by another user";

} // namespace

TablePair::MergeResult TablePair::mergeChangesInto(PairData &working) const
{
    MergeResult result;
    // A failure records the message for its table and the pair's own row, so commitChanges can
    // leave exactly those rows pending.
    auto fail = [&](const std::string &table, const RowData *row) {
        result.failures.push_back({table, NotFound});
        result.failedRows.push_back(row);
    };
    // Fields are matched by name: the re-read file may come through another
    // version of the mapping documents.
    auto mapFields = [](const std::vector<FieldDef> &from, const std::vector<FieldDef> &to) {
        // A field missing from the re-read layout maps to -1, and its changes are dropped.
        std::vector<int> map(from.size(), -1);
        for (size_t i = 0; i < from.size(); ++i)
            for (size_t j = 0; j < to.size(); ++j)
                if (from[i].name == to[j].name)
                    map[i] = static_cast<int>(j);
        return map;
    };
    const auto headerMap = mapFields(m_data.headerFields, working.headerFields);
    const auto itemMap = mapFields(m_data.itemFields, working.itemFields);
    // When the layouts match position for position, values are used as they stand, with no
    // translation.
    const bool sameHeaderLayout = m_data.headerFields.size() == working.headerFields.size() &&
                                  std::all_of(headerMap.begin(), headerMap.end(),
                                              [i = 0](int m) mutable { return m == i++; });
    const bool sameItemLayout =
        m_data.itemFields.size() == working.itemFields.size() &&
        std::all_of(itemMap.begin(), itemMap.end(), [i = 0](int m) mutable { return m == i++; });
    auto translate = [](const std::vector<Value> &values, const std::vector<int> &map,
                        size_t size) {
        std::vector<Value> out(size);
        for (size_t i = 0; i < values.size() && i < map.size(); ++i)
            if (map[i] >= 0)
                out[map[i]] = values[i];
        return out;
    };
    auto inWorking = [&](const std::vector<Value> &values, bool header) {
        if (header ? sameHeaderLayout : sameItemLayout)
            return values;
        return header ? translate(values, headerMap, working.headerFields.size())
                      : translate(values, itemMap, working.itemFields.size());
    };
    // Only fields this pair changed are written, so another program's change to a different field
    // of the same row survives.
    auto assignChanged = [](RowData &target, const std::vector<Value> &oldValues,
                            const std::vector<Value> &newValues, const std::vector<int> &map) {
        for (size_t i = 0; i < newValues.size() && i < map.size(); ++i)
            if (map[i] >= 0 && !(newValues[i] == oldValues[i]))
                target.values[map[i]] = newValues[i];
    };

    // The first Memo or DescProd item field is left out when items are matched.
    const int descField = [&] {
        for (size_t i = 0; i < working.itemFields.size(); ++i)
            if (working.itemFields[i].type == FieldType::Memo ||
                working.itemFields[i].name == fields::DescProd)
                return static_cast<int>(i);
        return -1;
    }();

    std::vector<bool> headerTaken(working.headers.size(), false);
    // Headers are matched by a linear scan over all their values. Each working header answers one
    // change at most, so two identical headers pair off in order.
    auto findHeader = [&](const std::vector<Value> &oldValues) -> HeaderData * {
        auto wanted = inWorking(oldValues, true);
        for (size_t i = 0; i < working.headers.size(); ++i)
            if (!headerTaken[i] && rowMatches(wanted, working.headers[i].values, -1)) {
                headerTaken[i] = true;
                return &working.headers[i];
            }
        return nullptr;
    };

    std::vector<HeaderData *> toDelete;
    for (const HeaderData &h : m_data.deletedHeaders) {
        if (HeaderData *w = findHeader(h.oldValues()))
            toDelete.push_back(w);
        else
            fail(m_header.name(), &h);
    }

    std::vector<HeaderData> appended;
    for (const HeaderData &h : m_data.headers) {
        bool itemChanges =
            !h.deletedItems.empty() ||
            std::any_of(h.items.begin(), h.items.end(), [](const RowData &r) {
                return r.status == RowStatus::Modified || r.status == RowStatus::Inserted;
            });
        // Unposted header inserts are not saved.
        if (h.status == RowStatus::Inserting)
            continue;
        // A header inserted since the last save is appended whole with its posted items, after all
        // deletions.
        if (h.status == RowStatus::Inserted) {
            HeaderData copy;
            copy.values = inWorking(h.values, true);
            for (const RowData &item : h.items) {
                if (item.status == RowStatus::Inserting)
                    continue;
                RowData r;
                r.values = inWorking(item.values, false);
                copy.items.push_back(std::move(r));
            }
            appended.push_back(std::move(copy));
            continue;
        }
        if (h.status == RowStatus::Unchanged && !itemChanges)
            continue;
        // An unchanged header with item changes is still looked up, since its items live under the
        // matching working header.
        HeaderData *w = findHeader(h.oldValues());
        // When the header is gone or changed in the file, every change under it fails along with
        // it.
        if (!w) {
            if (h.status == RowStatus::Modified)
                fail(m_header.name(), &h);
            for (const RowData &item : h.deletedItems)
                fail(m_items.name(), &item);
            for (const RowData &item : h.items)
                if (item.status == RowStatus::Modified || item.status == RowStatus::Inserted)
                    fail(m_items.name(), &item);
            continue;
        }
        if (h.status == RowStatus::Modified)
            assignChanged(*w, h.oldValues(), h.values, headerMap);
        if (!itemChanges)
            continue;
        // The index lets each item change find its row without a scan of all the items.
        ItemIndex index(*w, descField);
        std::vector<RowData *> itemsToDelete;
        for (const RowData &item : h.deletedItems) {
            if (RowData *target = index.take(inWorking(item.oldValues(), false)))
                itemsToDelete.push_back(target);
            else
                fail(m_items.name(), &item);
        }
        std::vector<RowData> newItems;
        for (const RowData &item : h.items) {
            if (item.status == RowStatus::Modified) {
                if (RowData *target = index.take(inWorking(item.oldValues(), false)))
                    assignChanged(*target, item.oldValues(), item.values, itemMap);
                else
                    fail(m_items.name(), &item);
            } else if (item.status == RowStatus::Inserted) {
                RowData r;
                r.values = inWorking(item.values, false);
                newItems.push_back(std::move(r));
            }
        }
        // Deleted items are removed by position in one pass after every lookup, since an earlier
        // erase would move the rows that index.take pointed to.
        if (!itemsToDelete.empty()) {
            std::vector<bool> gone(w->items.size(), false);
            for (RowData *r : itemsToDelete)
                gone[r - w->items.data()] = true;
            std::vector<RowData> kept;
            kept.reserve(w->items.size() - itemsToDelete.size());
            for (size_t i = 0; i < w->items.size(); ++i)
                if (!gone[i])
                    kept.push_back(std::move(w->items[i]));
            w->items = std::move(kept);
        }
        // New items go after the existing ones.
        for (auto &r : newItems)
            w->items.push_back(std::move(r));
    }

    // Deleted headers are removed only after the loop, for the same reason: findHeader returned
    // pointers into working.headers.
    if (!toDelete.empty()) {
        std::vector<HeaderData> kept;
        for (auto &h : working.headers)
            if (std::find(toDelete.begin(), toDelete.end(), &h) == toDelete.end())
                kept.push_back(std::move(h));
        working.headers = std::move(kept);
    }
    for (auto &h : appended)
        working.headers.push_back(std::move(h));
    return result;
}

void TablePair::commitChanges(const std::vector<const RowData *> &failedRows)
{
    // Settles the rows the merge applied: modified and inserted rows become Unchanged and lose
    // their originals. Failed rows keep their state, so a later save tries them again.
    const std::unordered_set<const RowData *> failedSet(failedRows.begin(), failedRows.end());
    auto failed = [&](const RowData *r) { return failedSet.count(r) > 0; };
    auto settle = [&](RowData &r) {
        if ((r.status == RowStatus::Modified || r.status == RowStatus::Inserted) && !failed(&r)) {
            r.original.reset();
            r.status = RowStatus::Unchanged;
        }
    };
    for (HeaderData &h : m_data.headers) {
        settle(h);
        for (RowData &item : h.items)
            settle(item);
        // Deleted rows that reached the file are dropped; failed deletions stay in the lists.
        std::erase_if(h.deletedItems, [&](const RowData &r) { return !failed(&r); });
    }
    std::erase_if(m_data.deletedHeaders, [&](const HeaderData &r) { return !failed(&r); });
}

} // namespace orcavix
