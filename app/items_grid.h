#pragma once
#include "proposal/display_format.h"
#include "proposal/table_pair.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

// One column of the item grid, as the layout file keeps it.
struct GridColumn
{
    QString field;
    QString title;
    int width = 64;
    QColor color;
    bool readOnly = false;
    bool visible = true;
};

// Colours of the grid: the tooltip-like "info" colour of read-only cells, the
// plain window colour of editable ones, and the current row's money green.
namespace gridcolors {
QColor info();
QColor window();
QColor moneyGreen();
} // namespace gridcolors

// The designed column set, in its designed order.
QVector<GridColumn> designedColumns();

// The grid's model over the item table. Columns are held in their current
// order: the pricing rules address them by position.
class ItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ItemsModel(orcavix::TablePair &pair, QObject *parent = nullptr);
    ~ItemsModel() override;

    orcavix::Table &items() { return m_pair.items(); }
    const QVector<GridColumn> &columns() const { return m_columns; }
    void setColumns(const QVector<GridColumn> &columns);
    GridColumn &column(int position) { return m_columns[position]; }
    // Redraws after a change of column properties.
    void columnsChanged();
    void moveColumn(int from, int to);
    int fieldIndexAt(int position) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Stores typed text into the field (the validation hooks run); shows
    // the error box and returns false when the text is refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    bool isFloatColumn(int position) const;
    int textWidth(int position) const;

signals:
    void currentRowChanged(int row);
    void rowsPostedOrDeleted();

private:
    void onTableEvent(orcavix::TableEvent e);

    orcavix::TablePair &m_pair;
    QVector<GridColumn> m_columns;
    int m_observer = 0;
    int m_rows = 0;
};

// The cell editor: plain text limited to the field's width, a float filter
// on number columns, read-only on read-only columns.
class ItemsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void moveToNextEditable();
    void goToRow(int row, int position);

    QPointer<ItemsModel> m_model;
    bool m_commitFailed = false;
    bool m_syncing = false;
};
