#pragma once
#include "app/grid_columns.h"
#include "proposal/tables/table_pair.h"

#include <QAbstractTableModel>

// What became of a text typed into a cell.
struct CellStore
{
    enum class Outcome { Stored, Unchanged, Refused };
    Outcome outcome = Outcome::Stored;
    QString message; // why the text was refused; empty when nothing is to be said

    bool refused() const { return outcome == Outcome::Refused; }
};

// The grid's model over the item table. Columns are held in their current
// order, each naming the field it shows.
class ItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ItemsModel(orcavix::TablePair &pair, QObject *parent = nullptr);
    ~ItemsModel() override;

    orcavix::Table &items() { return m_pair.items(); }
    // Rows can be added only to the items of a loaded proposal record.
    bool rowsCanBeAdded() const;
    const QVector<GridColumn> &columns() const { return m_columns; }
    void setColumns(const QVector<GridColumn> &columns);
    GridColumn &column(int position) { return m_columns[position]; }
    // The position of the column showing `field`, or -1.
    int positionOf(const char *field) const;
    // Gives the column of `field` the look and editability of a typed
    // column (window colour) or a read-only one (info colour).
    void setEditable(const char *field, bool editable);
    void setVisible(const char *field, bool visible);
    // Whether the cell text of a position may be changed: never for the
    // entity's columns.
    bool isEditable(int position) const;
    // Whether the row at a view position asks for its brand.
    bool rowAsksForBrand(int row) const;
    // Whether the cell at (row, position) takes text: the brand column by
    // that row's own request, whichever row is current.
    bool isEditableCell(int row, int position) const;
    // Redraws after a change of column properties.
    void columnsChanged();
    void moveColumn(int from, int to);
    int fieldIndexAt(int position) const;
    // Whether the column at `position` shows the item field `field`.
    bool shows(int position, orcavix::ItemFields::Slot field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Qt's entry: storeText without a word about a refusal.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // Stores typed text into the cell's field (the validation hooks run now).
    CellStore storeText(const QModelIndex &index, const QString &text);

    bool isFloatColumn(int position) const;
    // Float and integer columns: their numbers are shown whole or not at all.
    bool isNumberColumn(int position) const;
    int textWidth(int position) const;

signals:
    void currentRowChanged(int row);
    void rowsPostedOrDeleted();

private:
    void onTableEvent(orcavix::TableEvent e);
    void resetRows(int rows);
    void allRowsChanged();
    void storeNumber(int field, const QString &text);
    // Resolves each column's field once, when the columns change.
    void resolveColumns();

    orcavix::TablePair &m_pair;
    QVector<GridColumn> m_columns;
    // Each column's field as one the item table resolves when it opens;
    // null for a field known only by its name.
    QVector<orcavix::ItemFields::Slot> m_slots;
    int m_observer = 0;
    int m_rows = 0;
};
