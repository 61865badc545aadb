#include "app/items_grid.h"

#include "app/items_delegate.h"
#include "proposal/error.h"
#include "proposal/field_names.h"
#include "widgets/dialogs.h"
#include "widgets/stored_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

using namespace orcavix;

ItemsGrid::ItemsGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the current cell opens its editor at once (mouseReleaseEvent):
    // the toolkit's delayed opening would drop what is typed meanwhile.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(12);
    auto *delegate = new ItemsDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &ItemsDelegate::textStored, this, &ItemsGrid::showStoreResult);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            &ItemsGrid::rememberColumnWidth);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &ItemsGrid::reorderColumns);
}

void ItemsGrid::rememberColumnWidth(int position, int, int newWidth)
{
    // A column resized by the user keeps its width in the column set; hiding
    // a column reports 0 and must not overwrite it.
    if (m_model && newWidth > 0 && position < m_model->columnCount())
        m_model->column(position).width = newWidth;
}

void ItemsGrid::reorderColumns(int, int from, int to)
{
    // Moving a column reorders the column set itself, which the layout file keeps.
    if (!m_model)
        return;
    QSignalBlocker block(horizontalHeader());
    horizontalHeader()->moveSection(to, from);
    m_model->moveColumn(from, to);
}

void ItemsGrid::setItemsModel(ItemsModel *model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &ItemsGrid::restoreCurrentRow);
    connect(model, &ItemsModel::currentRowChanged, this, &ItemsGrid::followCurrentRow);
    applyColumnLayout();
}

void ItemsGrid::restoreCurrentRow()
{
    applyColumnLayout();
    // The table's current row comes back once the view has settled.
    QTimer::singleShot(0, this, [this] {
        if (m_model)
            goToRow(m_model->items().recNo(), currentColumn());
    });
}

void ItemsGrid::followCurrentRow(int row)
{
    if (m_syncing || !m_model || row < 0 || row >= m_model->rowCount())
        return;
    if (currentIndex().row() != row)
        goToRow(row, currentColumn());
    viewport()->update();
}

void ItemsGrid::showStoreResult(const CellStore &result, const QString &text)
{
    if (result.refused()) {
        m_commitFailed = true;
        if (!result.message.isEmpty())
            dialogs::showError(this, result.message.toStdString());
    } else if (result.outcome == CellStore::Outcome::Stored) {
        // Characters the file cannot hold were stored as "?": say which.
        storedtext::tellUnstorable(this, text);
    }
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

QString ItemsGrid::shownText(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return static_cast<ItemsDelegate *>(itemDelegate())->shownText(option, index);
}

int ItemsGrid::currentColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : 0;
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

void ItemsGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    m_pressedOnCurrent = at.isValid() && at == currentIndex() && !isEditing();
    QTableView::mousePressEvent(event);
}

void ItemsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (m_pressedOnCurrent && event->button() == Qt::LeftButton && at == currentIndex())
        edit(at);
    m_pressedOnCurrent = false;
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
    return m_model->columns()[position].visible && m_model->isEditable(position);
}

bool ItemsGrid::isEditableCell(int row, int position) const
{
    // The brand column's flag follows the current row; another row's own
    // request decides there.
    if (row == currentIndex().row() || !m_model || position < 0 ||
        position >= m_model->columnCount() ||
        m_model->columns()[position].field != QLatin1String(fields::Marca))
        return isEditablePosition(position);
    return m_model->columns()[position].visible && m_model->rowAsksForBrand(row);
}

QPair<int, int> ItemsGrid::nextEditableCell(int row, int position) const
{
    if (!m_model)
        return {-1, -1};
    for (int p = position + 1; p < m_model->columnCount(); ++p)
        if (isEditableCell(row, p))
            return {row, p};
    for (int p = 0; p < m_model->columnCount(); ++p)
        if (isEditableCell(row + 1, p))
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
    if (next.first >= m_model->rowCount()) {
        // Past the last row: a new empty row, where rows can be added.
        if (!m_model->rowsCanBeAdded())
            return;
        Table &items = m_model->items();
        items.append();
        m_syncing = true;
        setCurrentIndex(m_model->index(items.recNo(), next.second));
        m_syncing = false;
        return;
    }
    setCurrentIndex(m_model->index(next.first, next.second));
}

void ItemsGrid::moveToPreviousEditable()
{
    // Back along the row, then to the previous row's last editable cell.
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    for (int p = cur.column() - 1; p >= 0; --p)
        if (isEditablePosition(p)) {
            setCurrentIndex(m_model->index(cur.row(), p));
            return;
        }
    if (cur.row() == 0)
        return;
    for (int p = m_model->columnCount() - 1; p >= 0; --p)
        if (isEditableCell(cur.row() - 1, p)) {
            setCurrentIndex(m_model->index(cur.row() - 1, p));
            return;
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
    // The delegate reports a refusal through showStoreResult while this runs.
    m_commitFailed = false;
    QTableView::commitData(editor);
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

// ---------------------------------------------------------------- keys

bool ItemsGrid::enterPressed()
{
    // Store what is typed, then move on as a Tab would; the editor closes if
    // it was open and opens if it was closed.
    const bool wasEditing = isEditing();
    if (wasEditing && !commitEdit())
        return true;
    moveToNextEditable();
    if (!wasEditing && currentIndex().isValid())
        edit(currentIndex());
    return true;
}

bool ItemsGrid::tabPressed(bool backwards)
{
    const bool wasEditing = isEditing();
    if (wasEditing && !commitEdit())
        return true;
    if (backwards)
        moveToPreviousEditable();
    else
        moveToNextEditable();
    if (wasEditing && currentIndex().isValid())
        edit(currentIndex());
    return true;
}

bool ItemsGrid::downFromLastRow()
{
    Table &items = m_model->items();
    if (isEditing() || !m_model->rowsCanBeAdded() ||
        currentIndex().row() != m_model->rowCount() - 1 ||
        (items.state() == DataState::Insert && !items.isModified()))
        return false;
    // Moving down from the last row appends one.
    const int column = currentColumn();
    items.append();
    goToRow(items.recNo(), column);
    return true;
}

bool ItemsGrid::insertPressed()
{
    Table &items = m_model->items();
    if (isEditing() || !m_model->rowsCanBeAdded())
        return false;
    const int column = currentColumn();
    items.insert();
    goToRow(items.recNo(), column);
    return true;
}

bool ItemsGrid::ctrlDeletePressed()
{
    Table &items = m_model->items();
    if (isEditing() || !items.isActive() || items.recordCount() == 0)
        return false;
    if (dialogs::confirm(this, QStringLiteral("Excluir o item?")))
        items.remove();
    return true;
}

bool ItemsGrid::escapeOnRow()
{
    // Drops the row's unposted changes; a new row never changed disappears.
    Table &items = m_model->items();
    if (isEditing() || !items.isEditing())
        return false;
    items.cancel();
    return true;
}

void ItemsGrid::keyPressEvent(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Tab walks the cells; Ctrl+Tab is the way out of the grid, so it is
        // never a keyboard trap. An open editor forwards its Tab keys here.
        leaveGrid(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        openContextMenuFromKeyboard();
        return;
    }
    if (!m_model) {
        QTableView::keyPressEvent(event);
        return;
    }
    bool used = false;
    try {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            used = enterPressed();
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            used = tabPressed(event->key() == Qt::Key_Backtab);
            break;
        case Qt::Key_Down:
            used = downFromLastRow();
            break;
        case Qt::Key_Insert:
            used = insertPressed();
            break;
        case Qt::Key_Delete:
            used = (event->modifiers() & Qt::ControlModifier) && ctrlDeletePressed();
            break;
        case Qt::Key_Escape:
            used = escapeOnRow();
            break;
        default:
            break;
        }
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
        return;
    }
    if (!used)
        QTableView::keyPressEvent(event);
}

void ItemsGrid::leaveGrid(bool backwards)
{
    try {
        if (!commitEdit())
            return;
    } catch (const Error &e) {
        dialogs::showError(this, e.what());
        return;
    }
    // The scroll area's own chain walk: the view's would move the cell.
    QAbstractScrollArea::focusNextPrevChild(!backwards);
}

void ItemsGrid::openContextMenuFromKeyboard()
{
    const QRect cell = visualRect(currentIndex());
    const QPoint inViewport = cell.isValid() ? cell.center() : viewport()->rect().center();
    const QPoint at = viewport()->mapTo(this, inViewport);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
    QApplication::sendEvent(this, &menu);
}
