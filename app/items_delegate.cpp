#include "app/items_delegate.h"

#include "app/items_grid.h"
#include "app/items_model.h"
#include "app/whole_numbers.h"
#include "desktop/desktop_locale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

// The cell editor knows whether it holds a number, for the keystroke filter.
class CellEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool holdsNumber = false;
};

// A float cell accepts digits, signs, the exponent letter, the desktop's
// separators and what a price written as money holds ("R$ 1.234,56",
// "(5,00)"). The grouping one gets in too, so that "2.5" is read, and
// refused, as typed, rather than becoming 25 by a dropped keystroke; so do
// the parentheses, which make a price negative.
bool acceptedInNumber(QChar c)
{
    const orcavix::NumberSeparators seps = desktoplocale::numberSeparators();
    const QString typed(c);
    return c.isDigit() || QStringLiteral("+-eER$() \u00a0").contains(c) ||
           typed == QString::fromStdString(seps.decimal) ||
           typed == QString::fromStdString(seps.thousands);
}

bool isNumberCell(const QModelIndex &index)
{
    auto *model = qobject_cast<const ItemsModel *>(index.model());
    return model && model->isNumberColumn(index.column());
}

} // namespace

QString ItemsDelegate::shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!isNumberCell(index))
        return opt.text;
    // The room the style leaves for the text inside the cell.
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    return wholenumbers::shown(opt.text, opt.fontMetrics, room.width() - 2 * margin);
}

void ItemsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text = shownText(option, index);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

bool ItemsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                              const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && isNumberCell(index)) {
        if (shownText(option, index) == wholenumbers::overflowMark())
            QToolTip::showText(event->globalPos(), index.data().toString(), view->viewport(),
                               option.rect);
        else
            QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QWidget *ItemsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                     const QModelIndex &index) const
{
    auto *model = qobject_cast<const ItemsModel *>(index.model());
    auto *editor = new CellEditor(parent);
    editor->setFrame(false);
    editor->setFont(gridfonts::cell());
    if (!model)
        return editor;
    editor->setReadOnly(!model->isEditable(index.column()));
    if (const int width = model->textWidth(index.column()); width > 0)
        editor->setMaxLength(width);
    if (model->isFloatColumn(index.column())) {
        editor->setAlignment(Qt::AlignRight);
        editor->holdsNumber = true;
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
    auto *items = qobject_cast<ItemsModel *>(model);
    if (!line || !items)
        return;
    emit textStored(items->storeText(index, line->text()), line->text());
}

bool ItemsDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = dynamic_cast<CellEditor *>(watched);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The grid moves on by its own rules, and Shift+F10 is its menu with the
    // editor open too.
    const int k = key->key();
    const bool forGrid = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab ||
                         k == Qt::Key_Backtab ||
                         (k == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    if (forGrid) {
        if (auto *grid = qobject_cast<QWidget *>(parent())) {
            QKeyEvent copy(QEvent::KeyPress, k, key->modifiers(), key->text());
            QApplication::sendEvent(grid, &copy);
            return true;
        }
    }
    if (key->matches(QKeySequence::Paste)) {
        const QStringList lines = ItemsGrid::clipboardLines();
        auto *grid = qobject_cast<QWidget *>(parent());
        if (lines.size() > 1 && grid) {
            // A column from a spreadsheet goes down the rows, in place of
            // the text being typed.
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            QKeyEvent copy(QEvent::KeyPress, k, key->modifiers(), key->text());
            QApplication::sendEvent(grid, &copy);
            return true;
        }
        // One cell copied from a spreadsheet comes with a line break.
        if (lines.size() == 1 && !editor->isReadOnly() &&
            lines.first() != QGuiApplication::clipboard()->text()) {
            editor->insert(lines.first());
            return true;
        }
    }
    const QString text = key->text();
    if (editor->holdsNumber && !text.isEmpty() && text.at(0).isPrint() &&
        !(key->modifiers() & Qt::ControlModifier) && !acceptedInNumber(text.at(0)))
        return true;
    return QStyledItemDelegate::eventFilter(watched, event);
}
