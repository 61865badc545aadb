#pragma once
#include "app/items_model.h"

#include <QStyledItemDelegate>

// The cell editor of the item grid: plain text limited to the field's width,
// a float filter on number columns, read-only on read-only columns. Enter and
// Tab go to the grid, which moves on by its own rules.
class ItemsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Stores the editor's text through ItemsModel::storeText.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Numbers that do not fit their cell show the overflow mark.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The whole number of a cell showing the overflow mark; the model's
    // tooltip (the whole description) elsewhere.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The text a cell shows: its display text, or the overflow mark.
    QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

signals:
    // What became of the editor's text, for the grid to show.
    void textStored(const CellStore &result, const QString &text) const;
};
