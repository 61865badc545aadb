#pragma once
#include "app/grid_columns.h"
#include "app/items_model.h"

#include <QPointer>
#include <QTableView>

// The item grid (ItensGrid): a view over the item table with the pricing
// grid's keyboard rules.
class ItemsGrid : public QTableView
{
    Q_OBJECT
public:
    explicit ItemsGrid(QWidget *parent = nullptr);

    void setItemsModel(ItemsModel *model);
    ItemsModel *itemsModel() const { return m_model; }
    // Applies the column widths and visibility of the model's columns.
    void applyColumnLayout();
    // Hands over a cell edit in progress; false when its text was refused.
    bool commitEdit();
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // The next editable cell after (row, position), moving on to the next
    // row; {-1,-1} when none.
    QPair<int, int> nextEditableCell(int row, int position) const;
    bool isEditablePosition(int position) const;
    // Whether the cell at (row, position) takes typing: the brand column
    // follows that row's own request.
    bool isEditableCell(int row, int position) const;
    // The text a cell shows as laid out now: its display text, or the
    // overflow mark for a number too wide for it.
    QString shownText(const QModelIndex &index) const;
    // The clipboard's text as lines of cells, as a spreadsheet copies them:
    // line breaks "\n", "\r\n" or "\r", the last line's own break dropped.
    static QStringList clipboardLines();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Typing never searches: a digit typed on a read-only cell must not
    // jump to the item it names.
    void keyboardSearch(const QString &) override {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // Header and model notifications.
    void rememberColumnWidth(int position, int oldWidth, int newWidth);
    void reorderColumns(int logical, int from, int to);
    void restoreCurrentRow();
    void followCurrentRow(int row);
    void showStoreResult(const CellStore &result, const QString &text);

    // Keys: each returns true when the key was used.
    bool enterPressed();
    bool tabPressed(bool backwards);
    bool downFromLastRow();
    bool insertPressed();
    bool ctrlDeletePressed();
    bool escapeOnRow();
    // Ctrl+V with no editor open: one value into the current cell, a column
    // of values into the rows from the current one down.
    bool pastePressed();
    void pasteIntoCell(const QString &text);
    void pasteColumn(const QStringList &values);
    // Why the cell at (row, position) takes no pasted text; empty when it does.
    QString pasteRefusal(int row, int position) const;
    // Stores one line of a column paste and posts its row; the reason when
    // the line is refused, and then nothing of it is stored.
    std::string storePastedLine(int row, int position, const QString &text);
    QString itemNumberAt(int row) const;
    // Ctrl+Tab, Ctrl+Shift+Tab: stores any typing, then hands the focus to
    // the next or previous control of the window.
    void leaveGrid(bool backwards);
    // Shift+F10: the context menu at the current cell, as the Menu key.
    void openContextMenuFromKeyboard();

    void moveToNextEditable();
    void moveToPreviousEditable();
    void goToRow(int row, int position);
    int currentColumn() const;

    QPointer<ItemsModel> m_model;
    bool m_commitFailed = false;
    bool m_syncing = false;
    bool m_pressedOnCurrent = false;
};
