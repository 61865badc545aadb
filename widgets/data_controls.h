#pragma once
#include "proposal/tables/table_pair.h"
#include "proposal/values/edit_mask.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QStringList>

#include <memory>
#include <optional>

// Controls bound to one field of a table (the proposal record). Each shows
// the current record's value, puts the record into editing at the first
// change the user makes, and hands its value over to the field when the
// focus leaves it or when the record is posted.
namespace datacontrols {

// What every bound control shares: the link to its table and field.
class FieldLink
{
public:
    FieldLink() = default;
    virtual ~FieldLink();
    FieldLink(const FieldLink &) = delete;
    FieldLink &operator=(const FieldLink &) = delete;

    // Binds to `field` of `table`; shows the current value. Unbinds on destruction,
    // so the table must outlive the control.
    void bind(orcavix::Table &table, const std::string &field);
    orcavix::Table *table() const { return m_table; }
    const std::string &field() const { return m_field; }

    enum class Report { ShowBox, Throw };
    // Whether the user changed the shown value since it was last shown or stored.
    virtual bool isInputModified() const = 0;
    // Stores a changed value into the field. When the input is refused:
    // with ShowBox, shows the standard error box, takes the focus back and
    // returns false; with Throw (used when the record is posted), throws
    // orcavix::Error with the message instead.
    virtual bool handOver(Report how = Report::ShowBox) = 0;
    // Drops the input in progress and shows the stored value again.
    virtual void abandonInput() = 0;
    // Shows the field's current value (and, for masked boxes, its current mask).
    virtual void refresh() = 0;

protected:
    // Puts the record into editing when the user starts changing it.
    void startEditing();

private:
    void unbind();
    void tableEvent(orcavix::TableEvent e);

    orcavix::Table *m_table = nullptr;
    std::string m_field;
    int m_observer = 0;
    int m_hook = 0;
};

// A bound text box: input limited to the field's width; pasted line breaks
// and tabs show as the spaces they are stored as.
class DBEdit : public QLineEdit, public FieldLink
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    bool isInputModified() const override { return m_modified; }
    bool handOver(Report how = Report::ShowBox) override;
    void abandonInput() override;
    void refresh() override;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool m_modified = false;
};

// A bound masked box following the field's edit mask (read from the
// table's field properties at every refresh, so a new mask shows at once):
// blank character while editing, overwrite, literals skipped, Delete and
// Backspace blank without shifting, Esc restores the stored value. A changed
// input that is not complete is refused with "Valor incompleto: complete o
// campo ou tecle Esc para desfazer", except an input left wholly blank, which
// stores an empty text; an untouched box is never tested.
class DBMaskEdit : public QLineEdit, public FieldLink
{
    Q_OBJECT
public:
    explicit DBMaskEdit(QWidget *parent = nullptr);
    bool isInputModified() const override;
    bool handOver(Report how = Report::ShowBox) override;
    void abandonInput() override;
    void refresh() override;
    // The text the box shows while it has the focus (blank characters).
    QString editText() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;

private:
    void showEditor();
    bool masked() const { return m_editor != nullptr; }
    // Hands the line edit's selection to the editor before an edit key.
    void takeSelection();
    // Shows the editor's state after an edit key; the first change starts editing.
    void edited();
    void typeText(const QString &text);
    bool editKey(QKeyEvent *e);
    std::unique_ptr<orcavix::MaskEditor> m_editor; // null: no mask, a plain box
    orcavix::EditMask m_mask;
    std::string m_stored; // the field's value as last shown (Windows-1252)
    std::string m_shown;  // its text outside editing
    bool m_plainModified = false;
    bool m_refusing = false;
};

// A bound option group: entries with the values they store. A click only
// moves the choice; the chosen entry's value is stored when the focus leaves
// the group or the record is posted. A stored value matching no entry
// exactly shows no entry chosen; a group never clicked writes nothing.
class DBRadioGroup : public QGroupBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget *parent = nullptr);
    // The entries: captions and stored values, laid out in `columns` columns.
    void setEntries(const QStringList &captions, const QStringList &values, int columns);
    // Index of the chosen entry, -1 for none.
    int chosenIndex() const;
    void choose(int index);
    QRadioButton *button(int index) const;
    bool isInputModified() const override { return m_clicked; }
    bool handOver(Report how = Report::ShowBox) override;
    void abandonInput() override;
    void refresh() override;

signals:
    // The focus left the group (after the value was handed over).
    void exited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows an entry chosen (-1: none) without counting it as a click.
    void showChosen(int index);
    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
    QStringList m_values;
    bool m_clicked = false;
};

// A bound editable combo box: pick from the list or type any text; typing
// proposes and completes the first entry that starts with the typed text,
// ignoring case. When the focus leaves the box or the record is posted, a
// text matching a list entry but for case is stored as listed, any other text
// as it is (cut to the width): there is no check against the list.
class DBComboBox : public QComboBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DBComboBox(QWidget *parent = nullptr);
    bool isInputModified() const override { return m_modified; }
    bool handOver(Report how = Report::ShowBox) override;
    void abandonInput() override;
    void refresh() override;

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void userChanged();
    // Runs a base class handler that would swap the text for a list entry
    // differing only in case; the text held stays.
    template <class Handler> void keepingText(Handler run);
    bool m_modified = false;
    bool m_refreshing = false;
};

// The bound control that has the keyboard focus (or contains it), if any.
FieldLink *focusedLink();

// The number typed or pasted for a number field (Float or Integer), read
// with `seps`, refusals naming the field by `label`; nothing for an empty text.
// With a decimal comma, a Float field also takes what the price-sheet import
// reads (orcavix::parseSheetAmount: "R$ 1.234,56", blanks and tabs around). Throws
// orcavix::Error, in Portuguese, when the text is no such number, has more significant digits than
// a double keeps exactly (orcavix::MaxSignificantDigits), or is beyond what the proposal file can
// carry.
std::optional<double> typedNumber(const QString &text, const orcavix::FieldDef &def,
                                  const orcavix::NumberSeparators &seps, const std::string &label);

} // namespace datacontrols
