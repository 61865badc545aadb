#include "app/items_grid.h"

#include "proposal/error.h"
#include "proposal/field_names.h"
#include "widgets/dialogs.h"
#include "widgets/stored_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>

using namespace orcavix;

namespace gridcolors {
QColor info()
{
    return QColor(255, 255, 225);
}
QColor window()
{
    return QColor(Qt::white);
}
QColor moneyGreen()
{
    return QColor(192, 220, 192);
}
} // namespace gridcolors

QVector<GridColumn> designedColumns()
{
    using namespace gridcolors;
    return {
        {fields::Item, QStringLiteral("Item"), 30, info(), true, true},
        {fields::DescProd, QStringLiteral("Descrição do Produto/Serviço"), 330, info(), true, true},
        {fields::Un, QStringLiteral("Unidade"), 45, info(), true, true},
        {fields::Qtde, QStringLiteral("Quantidade"), 60, info(), true, true},
        {fields::Valor, QStringLiteral("Valor"), 70, window(), false, true},
        {fields::ValorTotal, QStringLiteral("ValorTotal"), 85, info(), true, true},
        {fields::Marca, QStringLiteral("Marca"), 220, info(), true, true},
    };
}

namespace {

QFont cellFont()
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

QFont titleFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

} // namespace

// ---------------------------------------------------------------- model

ItemsModel::ItemsModel(TablePair &pair, QObject *parent)
    : QAbstractTableModel(parent), m_pair(pair), m_columns(designedColumns())
{
    m_rows = m_pair.items().recordCount();
    m_observer = m_pair.items().addObserver([this](TableEvent e) { onTableEvent(e); });
}

ItemsModel::~ItemsModel()
{
    m_pair.items().removeObserver(m_observer);
}

void ItemsModel::onTableEvent(TableEvent e)
{
    const int rows = m_pair.items().recordCount();
    switch (e) {
    case TableEvent::Opened:
    case TableEvent::Closed:
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit currentRowChanged(m_pair.items().recNo());
        break;
    case TableEvent::RowsChanged:
        if (rows != m_rows) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
        } else if (rows > 0) {
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        }
        emit rowsPostedOrDeleted();
        emit currentRowChanged(m_pair.items().recNo());
        break;
    case TableEvent::Scrolled:
        if (rows > 0) {
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, rows - 1);
        }
        emit currentRowChanged(m_pair.items().recNo());
        break;
    case TableEvent::RecordChanged: {
        const int r = m_pair.items().recNo();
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
    endResetModel();
}

void ItemsModel::columnsChanged()
{
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void ItemsModel::moveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_columns.size() || to >= m_columns.size())
        return;
    beginResetModel();
    m_columns.move(from, to);
    endResetModel();
}

int ItemsModel::fieldIndexAt(int position) const
{
    if (position < 0 || position >= m_columns.size())
        return -1;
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

int ItemsModel::textWidth(int position) const
{
    const int f = fieldIndexAt(position);
    if (f < 0)
        return 0;
    const FieldDef &def = m_pair.items().fields()[f];
    return def.type == FieldType::Text ? def.width : 0;
}

QVariant ItemsModel::data(const QModelIndex &index, int role) const
{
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
        if (role == Qt::DisplayRole && col.field == QLatin1String(fields::DescProd))
            text.replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case Qt::BackgroundRole:
        if (index.row() == m_pair.items().recNo())
            return gridcolors::moneyGreen();
        return col.color;
    case Qt::FontRole:
        return cellFont();
    case Qt::TextAlignmentRole:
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
        return titleFont();
    return {};
}

Qt::ItemFlags ItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The description can never be edited; read-only cells open a read-only editor.
    if (m_columns[index.column()].field != QLatin1String(fields::DescProd))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows)
        return false;
    const GridColumn &col = m_columns[index.column()];
    const int f = fieldIndexAt(index.column());
    if (f < 0 || col.readOnly)
        return false;
    const QString text = value.toString();
    // An editor left unchanged assigns nothing: the row must not count as changed.
    if (text == data(index, Qt::EditRole).toString())
        return true;
    Table &items = m_pair.items();
    try {
        if (items.recNo() != index.row())
            items.moveTo(index.row());
        const FieldDef &def = items.fields()[f];
        if (def.type == FieldType::Float || def.type == FieldType::Integer) {
            TypedNumber n = parseTypedFloat(text.toStdString(), m_pair.separators);
            if (!n.valid || (def.type == FieldType::Integer && n.value &&
                             *n.value != static_cast<double>(static_cast<int32_t>(*n.value))))
                throw Error("'" + text.toStdString() + "' is not a valid " +
                            (def.type == FieldType::Float ? "floating point" : "integer") +
                            " value for field '" + def.name + "'");
            items.setValue(f, n.value ? Value::number(*n.value) : Value());
        } else {
            items.setValue(f, Value::bytes(storedtext::fromQString(text)));
            storedtext::tellUnstorable(qobject_cast<QWidget *>(QObject::parent()), text);
        }
    } catch (const Error &e) {
        dialogs::showError(qobject_cast<QWidget *>(QObject::parent()), e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- delegate

QWidget *ItemsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                     const QModelIndex &index) const
{
    auto *model = qobject_cast<const ItemsModel *>(index.model());
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(cellFont());
    if (!model)
        return editor;
    const GridColumn &col = model->columns()[index.column()];
    editor->setReadOnly(col.readOnly);
    if (const int width = model->textWidth(index.column()); width > 0)
        editor->setMaxLength(width);
    if (model->isFloatColumn(index.column())) {
        editor->setAlignment(Qt::AlignRight);
        editor->setProperty("orcavixFloat", true);
    }
    // The first accepted keystroke puts the row, and its proposal, into editing.
    auto *items = &const_cast<ItemsModel *>(model)->items();
    connect(editor, &QLineEdit::textEdited, editor, [items] {
        if (!items->isEditing())
            items->edit();
    });
    return editor;
}

void ItemsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(index.data(Qt::EditRole).toString());
}

void ItemsDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                 const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const bool ok = model->setData(index, line->text(), Qt::EditRole);
    editor->setProperty("orcavixRefused", !ok);
}

bool ItemsDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *grid = qobject_cast<ItemsGrid *>(parent());
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The grid moves on by its own rules.
            if (grid) {
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QApplication::sendEvent(grid, &copy);
                return true;
            }
            break;
        default:
            break;
        }
        if (editor->property("orcavixFloat").toBool() && !key->text().isEmpty() &&
            key->text().at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
            const QString decimal = QLocale().decimalPoint();
            const QChar c = key->text().at(0);
            const bool accepted = c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                                  c == QLatin1Char('E') || c == QLatin1Char('e') ||
                                  QString(c) == decimal;
            if (!accepted)
                return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// ---------------------------------------------------------------- view

ItemsGrid::ItemsGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(12);
    setItemDelegate(new ItemsDelegate(this));
    // A column resized by the user keeps its width in the column set; hiding
    // a column reports 0 and must not overwrite it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (m_model && size > 0 && logical < m_model->columnCount())
                    m_model->column(logical).width = size;
            });
    // Moving a column reorders the column set itself: rules address positions.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (!m_model)
            return;
        QSignalBlocker block(horizontalHeader());
        horizontalHeader()->moveSection(to, from);
        m_model->moveColumn(from, to);
    });
}

void ItemsGrid::setItemsModel(ItemsModel *model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnLayout();
        // Restore the table's current row once the view has settled.
        QTimer::singleShot(0, this, [this] {
            if (m_model)
                goToRow(m_model->items().recNo(),
                        currentIndex().isValid() ? currentIndex().column() : 0);
        });
    });
    connect(model, &ItemsModel::currentRowChanged, this, [this](int row) {
        if (m_syncing || !m_model || row < 0 || row >= m_model->rowCount())
            return;
        if (currentIndex().row() != row)
            goToRow(row, currentIndex().isValid() ? currentIndex().column() : 0);
        viewport()->update();
    });
    applyColumnLayout();
}

void ItemsGrid::applyColumnLayout()
{
    if (!m_model)
        return;
    const auto &cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        setColumnHidden(i, !cols[i].visible);
        if (cols[i].visible)
            setColumnWidth(i, cols[i].width);
    }
}

void ItemsGrid::goToRow(int row, int position)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    position = std::clamp(position, 0, std::max(0, m_model->columnCount() - 1));
    m_syncing = true;
    setCurrentIndex(m_model->index(row, position));
    m_syncing = false;
}

void ItemsGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !m_model || !current.isValid())
        return;
    Table &items = m_model->items();
    if (current.row() != items.recNo()) {
        try {
            items.moveTo(current.row());
        } catch (const Error &e) {
            dialogs::showError(this, e.what());
        }
    }
    viewport()->update();
}

bool ItemsGrid::isEditablePosition(int position) const
{
    if (!m_model || position < 0 || position >= m_model->columnCount())
        return false;
    const GridColumn &c = m_model->columns()[position];
    return c.visible && !c.readOnly && c.field != QLatin1String(fields::DescProd);
}

QPair<int, int> ItemsGrid::nextEditableCell(int row, int position) const
{
    if (!m_model)
        return {-1, -1};
    for (int p = position + 1; p < m_model->columnCount(); ++p)
        if (isEditablePosition(p))
            return {row, p};
    for (int p = 0; p < m_model->columnCount(); ++p)
        if (isEditablePosition(p))
            return {row + 1, p};
    return {-1, -1};
}

void ItemsGrid::moveToNextEditable()
{
    if (!m_model)
        return;
    const QModelIndex cur = currentIndex();
    const QPair<int, int> next =
        nextEditableCell(cur.isValid() ? cur.row() : 0, cur.isValid() ? cur.column() : -1);
    if (next.first < 0)
        return;
    Table &items = m_model->items();
    try {
        if (next.first >= m_model->rowCount()) {
            // Past the last row: a new empty row.
            items.append();
            m_syncing = true;
            setCurrentIndex(m_model->index(items.recNo(), next.second));
            m_syncing = false;
            return;
        }
        setCurrentIndex(m_model->index(next.first, next.second));
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
    }
}

bool ItemsGrid::commitEdit()
{
    if (!isEditing())
        return true;
    QWidget *editor = QApplication::focusWidget();
    if (!editor || editor->parentWidget() != viewport())
        return true;
    commitData(editor);
    if (m_commitFailed)
        return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void ItemsGrid::commitData(QWidget *editor)
{
    editor->setProperty("orcavixRefused", false);
    QTableView::commitData(editor);
    m_commitFailed = editor->property("orcavixRefused").toBool();
}

void ItemsGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A refused text stays in its editor until it is corrected or abandoned.
    if (m_commitFailed && hint != QAbstractItemDelegate::RevertModelCache) {
        editor->setFocus();
        return;
    }
    m_commitFailed = false;
    QTableView::closeEditor(editor, hint);
}

void ItemsGrid::keyPressEvent(QKeyEvent *event)
{
    if (!m_model) {
        QTableView::keyPressEvent(event);
        return;
    }
    Table &items = m_model->items();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    try {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Store what is typed, then move on as a Tab would; the editor
            // closes if it was open and opens if it was closed.
            const bool wasEditing = isEditing();
            if (wasEditing && !commitEdit())
                return;
            moveToNextEditable();
            if (!wasEditing && currentIndex().isValid())
                edit(currentIndex());
            return;
        }
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const bool wasEditing = isEditing();
            if (wasEditing && !commitEdit())
                return;
            if (event->key() == Qt::Key_Tab) {
                moveToNextEditable();
            } else {
                const QModelIndex cur = currentIndex();
                for (int p = cur.column() - 1; p >= 0; --p)
                    if (isEditablePosition(p)) {
                        setCurrentIndex(m_model->index(cur.row(), p));
                        break;
                    }
            }
            if (wasEditing && currentIndex().isValid())
                edit(currentIndex());
            return;
        }
        case Qt::Key_Down:
            if (!isEditing() && items.isActive() &&
                currentIndex().row() == m_model->rowCount() - 1 &&
                !(items.state() == DataState::Insert && !items.isModified())) {
                // Moving down from the last row appends one.
                const int column = currentIndex().isValid() ? currentIndex().column() : 0;
                items.append();
                goToRow(items.recNo(), column);
                return;
            }
            break;
        case Qt::Key_Insert:
            if (!isEditing() && items.isActive()) {
                const int column = currentIndex().isValid() ? currentIndex().column() : 0;
                items.insert();
                goToRow(items.recNo(), column);
                return;
            }
            break;
        case Qt::Key_Delete:
            if (ctrl && !isEditing() && items.isActive() && items.recordCount() > 0) {
                if (dialogs::confirm(this, QStringLiteral("Delete record?")))
                    items.remove();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (!isEditing() && items.isEditing()) {
                // Drops the row's unposted changes; a new row never changed disappears.
                items.cancel();
                return;
            }
            break;
        default:
            break;
        }
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
        return;
    }
    QTableView::keyPressEvent(event);
}
