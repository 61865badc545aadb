/*
 * Shows one TablePair's item table as rows and an ordered, configurable column set as columns.
 * Each column names a field. resolveColumns caches the field's ItemFields slot in m_slots, which
 * stays parallel to m_columns, and fieldIndexAt resolves a position through the slot or else by
 * name. The row count is cached in m_rows and refreshed from the table's observer events. Typing
 * arrives through storeText, which moves the table's record, converts numbers and reports the
 * result as a CellStore instead of throwing. Whether a cell takes typing combines the column's
 * readOnly flag and acceptsTyping, or, for the brand column, the row's own request.
 */
#include "app/items_model.h"

#include "desktop/stored_text.h"
#include "proposal/base/error.h"
#include "proposal/rules/brand_rule.h"
#include "proposal/rules/pricing.h"
#include "widgets/data_controls.h"

#include <QTextDocument>

using namespace orcavix;

ItemsModel::ItemsModel(TablePair &pair, QObject *parent)
    : QAbstractTableModel(parent), m_pair(pair), m_columns(designedColumns())
{
    resolveColumns();
    // The count is taken before observing, so the model starts matching the table.
    m_rows = m_pair.items().recordCount();
    // The observer handle is kept so the destructor can unregister it.
    m_observer = m_pair.items().addObserver([this](TableEvent e) { onTableEvent(e); });
}

ItemsModel::~ItemsModel()
{
    m_pair.items().removeObserver(m_observer);
}

bool ItemsModel::rowsCanBeAdded() const
{
    // Rows can be added only while the header table holds at least one record.
    return m_pair.isOpen() && m_pair.items().isActive() && m_pair.header().recordCount() > 0;
}

void ItemsModel::resetRows(int rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void ItemsModel::allRowsChanged()
{
    // The guard avoids building index(-1, …) on an empty table.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void ItemsModel::onTableEvent(TableEvent e)
{
    const int rows = m_pair.items().recordCount();
    switch (e) {
    case TableEvent::Opened:
    case TableEvent::Closed:
        resetRows(rows);
        emit currentRowChanged(m_pair.items().recNo());
        break;
    case TableEvent::RowsChanged:
        // A changed count needs a reset; the same count only needs a repaint.
        if (rows != m_rows)
            resetRows(rows);
        else
            allRowsChanged();
        emit rowsPostedOrDeleted();
        emit currentRowChanged(m_pair.items().recNo());
        break;
    case TableEvent::Scrolled:
        if (rows > 0) {
            allRowsChanged();
            // The vertical header is refreshed because its current-row mark follows the table's
            // record.
            emit headerDataChanged(Qt::Vertical, 0, rows - 1);
        }
        emit currentRowChanged(m_pair.items().recNo());
        break;
    case TableEvent::RecordChanged: {
        const int r = m_pair.items().recNo();
        // Only the current record changed, so only its row is repainted, if it is within the
        // cached count.
        if (r >= 0 && r < m_rows)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
        break;
    }
    case TableEvent::StateChanged:
        break;
    }
}

void ItemsModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    resolveColumns();
    endResetModel();
}

void ItemsModel::resolveColumns()
{
    m_slots.clear();
    // A field with no slot gets a null slot, which fieldIndexAt treats as a lookup by name.
    for (const GridColumn &c : m_columns)
        m_slots << ItemFields::slotOf(c.field.toStdString());
}

bool ItemsModel::shows(int position, ItemFields::Slot field) const
{
    // A column without a slot shows none of the fields that have one.
    return m_slots[position] == field;
}

void ItemsModel::columnsChanged()
{
    // Colors and the readOnly flag change without a reset, so headers and every cell are only
    // repainted.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    allRowsChanged();
}

void ItemsModel::moveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_columns.size() || to >= m_columns.size())
        return;
    beginResetModel();
    // Both lists move together to stay parallel: [A, B, C] with move(0, 2) becomes [B, C, A].
    // Every index moves, hence the reset.
    m_columns.move(from, to);
    m_slots.move(from, to);
    endResetModel();
}

int ItemsModel::positionOf(const char *field) const
{
    // Returns the first column naming the field, or -1 when none does.
    for (int p = 0; p < m_columns.size(); ++p)
        if (m_columns[p].field == QLatin1String(field))
            return p;
    return -1;
}

void ItemsModel::setEditable(const char *field, bool editable)
{
    const int p = positionOf(field);
    if (p < 0)
        return;
    // The cell color shows editability: window for editable columns, info for read-only ones.
    m_columns[p].color = editable ? gridcolors::window() : gridcolors::info();
    m_columns[p].readOnly = !editable;
    columnsChanged();
}

void ItemsModel::setVisible(const char *field, bool visible)
{
    if (const int p = positionOf(field); p >= 0)
        m_columns[p].visible = visible;
}

bool ItemsModel::isEditable(int position) const
{
    if (position < 0 || position >= m_columns.size())
        return false;
    const GridColumn &c = m_columns[position];
    return !c.readOnly && acceptsTyping(c.field);
}

bool ItemsModel::rowAsksForBrand(int row) const
{
    const Table &items = m_pair.items();
    const int field = items.itemFields().informarMarca;
    // False when the table has no field for the brand request or the row is outside the cached
    // count.
    return field >= 0 && row >= 0 && row < m_rows && asksForBrand(items.rowValues(row)[field]);
}

bool ItemsModel::isEditableCell(int row, int position) const
{
    if (position < 0 || position >= m_columns.size())
        return false;
    // The brand column ignores its readOnly flag: the row alone decides.
    if (shows(position, &ItemFields::marca))
        return rowAsksForBrand(row);
    return isEditable(position);
}

int ItemsModel::fieldIndexAt(int position) const
{
    if (position < 0 || position >= m_columns.size())
        return -1;
    // The slot is a pointer to a member of ItemFields, which gives this table's index for that
    // field.
    if (const ItemFields::Slot slot = m_slots[position])
        return m_pair.items().itemFields().*slot;
    // Callers treat a negative index as a column with no field: empty text, no type, width 0.
    return m_pair.items().fieldIndex(m_columns[position].field.toStdString());
}

int ItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

bool ItemsModel::isFloatColumn(int position) const
{
    const int f = fieldIndexAt(position);
    return f >= 0 && m_pair.items().fields()[f].type == FieldType::Float;
}

bool ItemsModel::isNumberColumn(int position) const
{
    const int f = fieldIndexAt(position);
    if (f < 0)
        return false;
    const FieldType type = m_pair.items().fields()[f].type;
    return type == FieldType::Float || type == FieldType::Integer;
}

int ItemsModel::textWidth(int position) const
{
    const int f = fieldIndexAt(position);
    if (f < 0)
        return 0;
    const FieldDef &def = m_pair.items().fields()[f];
    // Columns with no field and columns that are not text give 0.
    return def.type == FieldType::Text ? def.width : 0;
}

QVariant ItemsModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond the cached count give nothing, so a table that shrank before its event cannot be
    // read out of range.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const GridColumn &col = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int f = fieldIndexAt(index.column());
        if (f < 0)
            return QString();
        QString text = storedtext::toQString(m_pair.items().displayTextAt(index.row(), f));
        // The description is drawn on one line, cut at the cell's edge.
        if (role == Qt::DisplayRole && shows(index.column(), &ItemFields::descProd))
            text.replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case Qt::ToolTipRole:
        // The whole description, wrapped (rich text wraps in a tooltip).
        if (shows(index.column(), &ItemFields::descProd)) {
            const int f = fieldIndexAt(index.column());
            return f < 0 ? QString()
                         : Qt::convertFromPlainText(
                               storedtext::toQString(m_pair.items().displayTextAt(index.row(), f)),
                               Qt::WhiteSpaceNormal);
        }
        return {};
    case Qt::ForegroundRole:
        // The cells' own backgrounds are light: their text is dark whatever
        // the desktop's palette.
        return QColor(Qt::black);
    case Qt::BackgroundRole:
        // The current record's row is drawn in its own color over every column's color.
        if (index.row() == m_pair.items().recNo())
            return gridcolors::moneyGreen();
        return col.color;
    case Qt::FontRole:
        return gridfonts::cell();
    case Qt::TextAlignmentRole:
        // Only Float columns are right-aligned; Integer columns stay left.
        return isFloatColumn(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                             : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ItemsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        // The row indicator: a mark on the current row only.
        if (role == Qt::DisplayRole)
            return section == m_pair.items().recNo() ? QStringLiteral("\u25B8") : QString();
        return {};
    }
    if (section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::FontRole)
        return gridfonts::title();
    return {};
}

Qt::ItemFlags ItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The description can never be edited; read-only cells open a read-only editor.
    if (!shows(index.column(), &ItemFields::descProd))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An Unchanged result counts as success here.
    return role == Qt::EditRole && !storeText(index, value.toString()).refused();
}

CellStore ItemsModel::storeText(const QModelIndex &index, const QString &text)
{
    if (!index.isValid() || index.row() >= m_rows)
        return {CellStore::Outcome::Refused, {}};
    // An editor left unchanged assigns nothing: the row must not count as
    // changed, and a read-only cell's editor lets the grid move on.
    if (text == data(index, Qt::EditRole).toString())
        return {CellStore::Outcome::Unchanged, {}};
    const int f = fieldIndexAt(index.column());
    if (f < 0 || !isEditableCell(index.row(), index.column()))
        return {CellStore::Outcome::Refused, {}};
    Table &items = m_pair.items();
    try {
        // setValue writes to the current record, so the table is moved to the edited row first.
        if (items.recNo() != index.row())
            items.moveTo(index.row());
        const FieldType type = items.fields()[f].type;
        if (type == FieldType::Float || type == FieldType::Integer)
            storeNumber(f, text);
        else
            items.setValue(f, Value::bytes(storedtext::fromQString(text)));
    } catch (const Error &e) {
        // A table Error becomes a refusal that carries its message.
        return {CellStore::Outcome::Refused, QString::fromStdString(e.what())};
    }
    return {CellStore::Outcome::Stored, {}};
}

void ItemsModel::storeNumber(int field, const QString &text)
{
    Table &items = m_pair.items();
    const std::optional<double> v =
        datacontrols::typedNumber(text, items.fields()[field], m_pair.separators,
                                  items.displayLabel(items.fields()[field].name));
    // When typedNumber gives no number, an empty Value is stored.
    items.setValue(field, v ? Value::number(*v) : Value());
}
