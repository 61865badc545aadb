/*
 * Keeps a table view over ItemsModel in step with the item table's current record, and runs the
 * grid's keyboard, mouse and paste rules. Moves that start in the table arrive as modelReset or
 * currentRowChanged and are copied to the view with m_syncing set, so currentChanged does not send
 * them back. Moves that start in the view go from currentChanged to Table::moveTo. Edits pass
 * through the delegate to ItemsModel::storeText; a refusal sets m_commitFailed, which keeps the
 * editor open and stops Enter, Tab and Ctrl+Tab from moving on. Header moves and resizes are
 * written back into the model's column set.
 */
#include "app/items_grid.h"

#include "app/items_delegate.h"
#include "desktop/stored_text.h"
#include "proposal/base/error.h"
#include "widgets/dialogs.h"
#include "widgets/unstorable_text.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

using namespace orcavix;

ItemsGrid::ItemsGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the current cell opens its editor at once (mouseReleaseEvent):
    // the toolkit's delayed opening would drop what is typed meanwhile.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    // With tab navigation on, Tab and Shift+Tab reach keyPressEvent instead of leaving the view,
    // so tabPressed can walk the editable cells.
    setTabKeyNavigation(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(12);
    auto *delegate = new ItemsDelegate(this);
    setItemDelegate(delegate);
    // This connection is how a refused text reaches showStoreResult while commitData runs, which
    // is what sets m_commitFailed.
    connect(delegate, &ItemsDelegate::textStored, this, &ItemsGrid::showStoreResult);
    // The header reports logical indexes, which match model positions because reorderColumns never
    // lets the header keep a visual move.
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
    // Without the blocker, undoing the move would emit sectionMoved again and re-enter this
    // handler.
    QSignalBlocker block(horizontalHeader());
    // The header's visual move is undone, so visual order stays equal to logical order. The move
    // is made in the model instead, and its reset lays the columns out again through
    // restoreCurrentRow.
    horizontalHeader()->moveSection(to, from);
    m_model->moveColumn(from, to);
}

void ItemsGrid::setItemsModel(ItemsModel *model)
{
    m_model = model;
    setModel(model);
    // A reset loses the view's current index, and restoreCurrentRow puts it back.
    connect(model, &QAbstractItemModel::modelReset, this, &ItemsGrid::restoreCurrentRow);
    connect(model, &ItemsModel::currentRowChanged, this, &ItemsGrid::followCurrentRow);
    // The layout is applied at once for the model just set.
    applyColumnLayout();
}

void ItemsGrid::restoreCurrentRow()
{
    // A reset, including the one from a column move, can change the column order, so widths and
    // visibility are applied again by position.
    applyColumnLayout();
    // The table's current row comes back once the view has settled.
    QTimer::singleShot(0, this, [this] {
        if (m_model)
            goToRow(m_model->items().recNo(), currentColumn());
    });
}

void ItemsGrid::followCurrentRow(int row)
{
    // m_syncing ignores the echo of a move the grid is making itself, and rows outside the model's
    // count are ignored.
    if (m_syncing || !m_model || row < 0 || row >= m_model->rowCount())
        return;
    if (currentIndex().row() != row)
        goToRow(row, currentColumn());
    // The current row's background comes from the table's record, so it is repainted even when the
    // view's row already matched.
    viewport()->update();
}

void ItemsGrid::showStoreResult(const CellStore &result, const QString &text)
{
    if (result.refused()) {
        // A refusal with an empty message shows no dialog but still keeps the editor open through
        // closeEditor. An Unchanged outcome does nothing.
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
        // Hidden columns keep the width stored in the column set, because rememberColumnWidth
        // ignores the 0 that hiding reports.
        setColumnHidden(i, !cols[i].visible);
        if (cols[i].visible)
            setColumnWidth(i, cols[i].width);
    }
}

QString ItemsGrid::shownText(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    // The option is built as the view would paint it, with the cell's current rectangle, so the
    // delegate judges overflow against the width the column has now.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The cast relies on the ItemsDelegate installed in the constructor.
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
    // Keeps the column in range: with 5 columns, 7 becomes 4; with no columns, max(0, -1) gives 0.
    position = std::clamp(position, 0, std::max(0, m_model->columnCount() - 1));
    // The caller or the table has already placed the record, so currentChanged must not move the
    // table again.
    m_syncing = true;
    setCurrentIndex(m_model->index(row, position));
    m_syncing = false;
}

void ItemsGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // Whether the press landed on the cell that was already current must be known before the base
    // class makes the pressed cell current.
    m_pressedOnCurrent = at.isValid() && at == currentIndex() && !isEditing();
    QTableView::mousePressEvent(event);
}

void ItemsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    // The editor opens only for a left-button click that both starts and ends on the current cell.
    // A click on another cell only moves there.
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
    // Only moves started in the view get here, since moves copied from the table run under
    // m_syncing. An Error from moveTo is shown instead of escaping the event handler.
    if (current.row() != items.recNo()) {
        try {
            items.moveTo(current.row());
        } catch (const Error &e) {
            dialogs::showError(this, e.what());
        }
    }
    // Repaints so the current-row background follows the new record.
    viewport()->update();
}

bool ItemsGrid::isEditablePosition(int position) const
{
    if (!m_model || position < 0 || position >= m_model->columnCount())
        return false;
    // This is a column-level answer: hidden columns are never editable, and the brand column's
    // per-row rule is not consulted.
    return m_model->columns()[position].visible && m_model->isEditable(position);
}

bool ItemsGrid::isEditableCell(int row, int position) const
{
    // The brand column depends on the row through the model; other columns depend only on the
    // column.
    return m_model && position >= 0 && position < m_model->columnCount() &&
           m_model->columns()[position].visible && m_model->isEditableCell(row, position);
}

QPair<int, int> ItemsGrid::nextEditableCell(int row, int position) const
{
    if (!m_model)
        return {-1, -1};
    // Searches right along the same row first.
    for (int p = position + 1; p < m_model->columnCount(); ++p)
        if (isEditableCell(row, p))
            return {row, p};
    // Then searches only the next row from its first column. For columns that ignore the row, row
    // + 1 can equal the row count: with 3 rows and nothing editable after (2, p), this yields {3,
    // first editable}, which moveToNextEditable reads as past the end.
    for (int p = 0; p < m_model->columnCount(); ++p)
        if (isEditableCell(row + 1, p))
            return {row + 1, p};
    // Returned when neither the current row nor the next has an editable cell.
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
        // The table now sits on the new record, so the view is set to it with m_syncing held to
        // keep currentChanged from moving the table.
        items.append();
        m_syncing = true;
        setCurrentIndex(m_model->index(items.recNo(), next.second));
        m_syncing = false;
        return;
    }
    // Not guarded, so currentChanged moves the table to this row.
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
    // On the first row the move stops; unlike moving forward, it never adds or wraps.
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
    // Only the focused widget whose parent is the viewport, where item editors live, is taken as
    // the editor. Any other focus commits nothing and reports success.
    if (!editor || editor->parentWidget() != viewport())
        return true;
    commitData(editor);
    // The editor stays open while its text is refused.
    if (m_commitFailed)
        return false;
    // NoHint closes the editor without moving the current cell, so the key handlers choose the
    // move.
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
        // RevertModelCache, which is an abandoned edit, passes through and clears the flag; any
        // other close of a refused text returns focus to the editor.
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
    // A refused text consumes the key without moving.
    if (wasEditing && !commitEdit())
        return true;
    moveToNextEditable();
    // Example: on a closed cell, Enter moves to the next editable cell and opens its editor. On an
    // open one, commitEdit closed it and it stays closed at the next cell.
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
    // Unlike Enter, Tab keeps the editing state: the editor reopens at the new cell only if one
    // was open.
    if (wasEditing && currentIndex().isValid())
        edit(currentIndex());
    return true;
}

bool ItemsGrid::downFromLastRow()
{
    // keyPressEvent calls this only with a model set. Returning false lets the base class move
    // down as usual.
    Table &items = m_model->items();
    // A new row not yet typed into blocks another append, so holding Down on an empty new row does
    // not pile up empty rows.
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
    // The column is kept on the new row.
    goToRow(items.recNo(), column);
    return true;
}

bool ItemsGrid::ctrlDeletePressed()
{
    Table &items = m_model->items();
    if (isEditing() || !items.isActive() || items.recordCount() == 0)
        return false;
    // The key counts as used even when the confirmation is declined. With no rows, or an inactive
    // table, it goes to the base class.
    if (dialogs::confirm(this, QStringLiteral("Excluir o item?")))
        items.remove();
    return true;
}

bool ItemsGrid::escapeOnRow()
{
    // Drops the row's unposted changes; a new row never changed disappears.
    Table &items = m_model->items();
    // With a cell editor open, Escape is left to the editor, so it first abandons the typing and
    // not the row.
    if (isEditing() || !items.isEditing())
        return false;
    items.cancel();
    return true;
}

// ---------------------------------------------------------------- paste

QString ItemsGrid::itemNumberAt(int row) const
{
    Table &items = m_model->items();
    const int field = items.itemFields().item;
    // Falls back to the 1-based row number when the table has no item field, so row 0 is named
    // "1".
    return field < 0 ? QString::number(row + 1)
                     : storedtext::toQString(items.displayTextAt(row, field)).trimmed();
}

QString ItemsGrid::pasteRefusal(int row, int position) const
{
    if (isEditableCell(row, position))
        return {};
    const GridColumn &column = m_model->columns()[position];
    // The brand column refuses only on rows that do not ask for a brand, and gives that as the
    // reason.
    if (m_model->shows(position, &ItemFields::marca))
        return QStringLiteral("o órgão não pede marca");
    return QStringLiteral("a coluna %1 não pode ser alterada")
        .arg(QString::fromStdString(m_model->items().displayLabel(column.field.toStdString())));
}

QStringList ItemsGrid::clipboardLines()
{
    QStringList lines = QGuiApplication::clipboard()->text().split(
        QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ItemsGrid::pastePressed()
{
    // An open editor pastes into its own text.
    if (isEditing() || !currentIndex().isValid())
        return false;
    // A spreadsheet copies its cells as lines of tab-separated cells.
    QStringList values;
    for (const QString &line : clipboardLines()) {
        QStringList cells = line.split(QLatin1Char('\t'));
        // Empty cells at a line's end are no second column.
        while (cells.size() > 1 && cells.last().trimmed().isEmpty())
            cells.removeLast();
        if (cells.size() > 1) {
            dialogs::showError(this, "A área copiada tem mais de uma coluna: copie uma coluna só, "
                                     "de valores ou de marcas, e cole de novo");
            return true;
        }
        // An empty line still gives one empty value.
        values << cells.first();
    }
    // A clipboard with no lines pastes nothing, but the key still counts as used.
    if (values.size() == 1)
        pasteIntoCell(values.first());
    else if (values.size() > 1)
        pasteColumn(values);
    return true;
}

void ItemsGrid::pasteIntoCell(const QString &text)
{
    // As if typed into the cell's editor and stored.
    const QModelIndex at = currentIndex();
    if (const QString why = pasteRefusal(at.row(), at.column()); !why.isEmpty()) {
        dialogs::showError(this, QStringLiteral("Não é possível colar no item %1: %2")
                                     .arg(itemNumberAt(at.row()), why)
                                     .toStdString());
        return;
    }
    // Stored directly without posting, so the row stays in editing as after typing.
    const CellStore result = m_model->storeText(at, text);
    if (result.refused() && !result.message.isEmpty())
        dialogs::showError(this, result.message.toStdString());
    else if (result.outcome == CellStore::Outcome::Stored)
        storedtext::tellUnstorable(this, text);
}

std::string ItemsGrid::storePastedLine(int row, int position, const QString &text)
{
    if (const QString why = pasteRefusal(row, position); !why.isEmpty())
        return why.toStdString();
    Table &items = m_model->items();
    const CellStore result = m_model->storeText(m_model->index(row, position), text);
    if (result.refused()) {
        // The rows start posted: what the row holds in editing is this line's.
        if (items.isEditing())
            items.cancel();
        return result.message.isEmpty() ? std::string("o valor não foi aceito")
                                        : result.message.toStdString();
    }
    // Each row is posted at once, so that a refusal at posting is this line's.
    try {
        // A refusal at posting is reported against this line, and the cancel restores the row.
        if (items.isEditing())
            items.post();
    } catch (const Error &e) {
        items.cancel();
        return e.what();
    }
    return {};
}

void ItemsGrid::pasteColumn(const QStringList &values)
{
    const int start = currentIndex().row();
    const int position = currentIndex().column();
    // A column that takes nothing refuses the paste as a whole; the brand
    // column is decided row by row.
    if (!m_model->shows(position, &ItemFields::marca) && !isEditablePosition(position)) {
        dialogs::showError(
            this, ("Não é possível colar: " + pasteRefusal(start, position)).toStdString());
        return;
    }
    Table &items = m_model->items();
    // The typing of the current row is posted first, as leaving it would.
    items.checkBrowseMode();
    std::vector<std::string> refused;
    QString storedTexts; // for the characters the file cannot hold
    int lastFilled = -1;
    int pastTheEnd = 0;
    {
        // The grid and the totals follow once, at the end.
        ControlsDisabled quiet(items);
        // Values go one per row from the current row down, in the current column.
        for (int i = 0; i < values.size(); ++i) {
            const int row = start + i;
            // Values beyond the last record are counted, not pasted. Example: 10 records, start 8
            // and 5 values stop at i = 2, giving pastTheEnd = 3.
            if (row >= items.recordCount()) {
                pastTheEnd = static_cast<int>(values.size()) - i;
                break;
            }
            const std::string why = storePastedLine(row, position, values[i]);
            if (!why.empty()) {
                refused.push_back("Item " + itemNumberAt(row).toStdString() + ": " + why);
                // A refused line leaves its item unchanged, and the paste goes on with the next
                // line.
                continue;
            }
            lastFilled = row;
            storedTexts += values[i];
        }
        // The record is placed before quiet ends, so the notifications that follow report the
        // final row.
        items.moveTo(lastFilled >= 0 ? lastFilled : start);
    }
    // The view lands on the last row that took a value, or stays at the start when none did.
    goToRow(lastFilled >= 0 ? lastFilled : start, position);
    std::string message;
    if (!refused.empty()) {
        message = "Estas linhas coladas foram recusadas, e seus itens ficaram como estavam:";
        // At most MaxListedRows refusals are listed by item; moreRows sums up the rest.
        for (size_t i = 0; i < refused.size() && i < MaxListedRows; ++i)
            message += "\n" + refused[i];
        if (refused.size() > MaxListedRows)
            message += "\n" + moreRows(refused.size() - MaxListedRows);
        message += "\n";
    }
    if (pastTheEnd == 1)
        message += "1 valor passou do último item e não foi colado";
    else if (pastTheEnd > 1)
        message +=
            std::to_string(pastTheEnd) + " valores passaram do último item e não foram colados";
    // The separating line break is dropped when no past-the-end line follows it.
    if (message.ends_with('\n'))
        message.pop_back();
    if (!message.empty())
        dialogs::showError(this, message);
    // Only the texts actually stored are checked for characters the file cannot hold.
    storedtext::tellUnstorable(this, storedTexts);
}

void ItemsGrid::keyPressEvent(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Handled before the model check, so the grid can be left even with no model.
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Tab walks the cells; Ctrl+Tab is the way out of the grid, so it is
        // never a keyboard trap. An open editor forwards its Tab keys here.
        leaveGrid(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
        return;
    }
    // Only Shift+F10 with no other modifier opens the menu.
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
        // Paste is tried before the key switch. When pastePressed declines, as with an open
        // editor, the key goes to the base class.
        if (event->matches(QKeySequence::Paste) && pastePressed())
            return;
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
            // Delete without Ctrl goes to the base class.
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
        // Focus stays in the grid while the typed text is refused or its commit throws.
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
    // With no current cell, the menu opens at the middle of the viewport.
    const QPoint inViewport = cell.isValid() ? cell.center() : viewport()->rect().center();
    // Cell rectangles are in viewport coordinates, but the event is sent to the view itself, so
    // the point is mapped into the view's.
    const QPoint at = viewport()->mapTo(this, inViewport);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
    QApplication::sendEvent(this, &menu);
}
