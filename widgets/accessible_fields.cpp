/*
 * Installs an accessibility factory for read-only QLineEdit boxes with normal echo. The factory
 * gives each such box an interface that serves its text, selection, caret and character positions
 * straight from the line edit, and reports the box as read-only. Every other object gets nullptr
 * back, which leaves Qt's own interface in place.
 */
#include "widgets/accessible_fields.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace accessiblefields {
namespace {

// A box shown for reading: its text, selection and caret as Qt's own line
// edit interface gives them, with the state a read-only field has. The state
// follows the box, should it become editable again.
class ReadOnlyLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReadOnlyLineAccessible(QLineEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    // Answers the text interface with this object itself, so assistive tools can read the box's
    // characters; all other interfaces go to the base class.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // readOnly and editable are read from the box on each call, so they stay correct if the box is
    // made editable later.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = edit()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return edit()->text();
        return QAccessibleWidget::text(t);
    }

    // A line edit has at most one selection, index 0. Any other index, or no selection, reports
    // the empty range 0 to 0.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    // QLineEdit::setSelection takes a start and a length, so the end is turned into end - start.
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        return edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // The box shows its text from the start (the window puts the caret
        // there), so offsets measure from the left of the text area.
        QStyleOptionFrame option;
        option.initFrom(edit());
        const QRect area =
            edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit()) -
            edit()->textMargins();
        const QFontMetrics fm = edit()->fontMetrics();
        const QString shown = edit()->text();
        // x is the width of the text before `offset`, and w is the width of the character at
        // `offset`. At the end of the text w is 0, which gives a zero-width rectangle just after
        // the last character.
        const int x = fm.horizontalAdvance(shown.left(offset));
        const int w = offset < shown.size() ? fm.horizontalAdvance(shown.at(offset)) : 0;
        // The rectangle is one line of the font high, centred vertically in the text area.
        const QRect local(area.left() + x, area.center().y() - fm.height() / 2, w, fm.height());
        // Mapped to screen coordinates, in which the accessibility interface reports positions.
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }
    // No text attributes are exposed, so the range reported is empty at `offset`.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Returning nullptr leaves the object to Qt's default interface.
    if (className != QLatin1String("QLineEdit"))
        return nullptr;
    auto *edit = qobject_cast<QLineEdit *>(object);
    // Editable boxes keep Qt's own interface (typing, echo modes).
    if (!edit || !edit->isReadOnly() || edit->echoMode() != QLineEdit::Normal)
        return nullptr;
    return new ReadOnlyLineAccessible(edit);
}

} // namespace

void install()
{
    QAccessible::installFactory(factory);
}

} // namespace accessiblefields
