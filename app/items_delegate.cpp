#include "app/items_delegate.h"

#include "app/items_model.h"
#include "widgets/desktop_locale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The cell editor knows whether it holds a number, for the keystroke filter.
class CellEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool holdsNumber = false;
};

// A float cell accepts digits, signs, the exponent letter and the desktop's
// decimal separator.
bool acceptedInNumber(QChar c)
{
    const QString decimal = QString::fromStdString(desktoplocale::numberSeparators().decimal);
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('E') ||
           c == QLatin1Char('e') || QString(c) == decimal;
}

} // namespace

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
    const CellStore result = items->storeText(index, line->text());
    if (result.refused())
        emit textRefused(result.message);
}

bool ItemsDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = dynamic_cast<CellEditor *>(watched);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The grid moves on by its own rules.
        if (QWidget *grid = qobject_cast<QWidget *>(parent())) {
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(grid, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    const QString text = key->text();
    if (editor->holdsNumber && !text.isEmpty() && text.at(0).isPrint() &&
        !(key->modifiers() & Qt::ControlModifier) && !acceptedInNumber(text.at(0)))
        return true;
    return QStyledItemDelegate::eventFilter(watched, event);
}
