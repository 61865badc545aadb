#include "widgets/data_controls.h"

#include "desktop/desktop_locale.h"
#include "desktop/stored_text.h"
#include "proposal/base/error.h"
#include "proposal/rules/pricing.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/field_masks.h"
#include "proposal/values/display_format.h"
#include "proposal/values/text_forms.h"
#include "widgets/dialogs.h"
#include "widgets/unstorable_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFocusEvent>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using orcavix::Error;
using orcavix::Table;
using orcavix::TableEvent;

namespace datacontrols {

namespace {

const char *const IncompleteMask = "Valor incompleto: complete o campo ou tecle Esc para desfazer";

// Whether the link's table has a record whose field can be shown and edited.
bool isLive(const FieldLink &link)
{
    const Table *t = link.table();
    return t && t->isActive() && t->recNo() >= 0 && t->fieldIndex(link.field()) >= 0;
}

bool isNumberField(const orcavix::FieldDef &def)
{
    return def.type == orcavix::FieldType::Float || def.type == orcavix::FieldType::Integer;
}

// The field's value as held (Windows-1252), a number as the grid shows it;
// empty when there is none.
std::string storedOf(const FieldLink &link)
{
    if (!isLive(link))
        return {};
    const Table *t = link.table();
    return isNumberField(t->fields()[t->fieldIndex(link.field())]) ? t->displayText(link.field())
                                                                   : t->asString(link.field());
}

// Width of a text field, 0 when it has none.
int widthOf(const FieldLink &link)
{
    const Table *t = link.table();
    const int index = t ? t->fieldIndex(link.field()) : -1;
    if (index < 0)
        return 0;
    const orcavix::FieldDef &def = t->fields()[index];
    return def.type == orcavix::FieldType::Text ? def.width : 0;
}

// Focus changes that are not the user leaving a control: another window (a
// message box, another program) taking over, or a popup opening.
bool isPassingFocusChange(const QFocusEvent *e)
{
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

// Reports a refused input: thrown while posting, shown otherwise, and the
// control takes the focus back once the focus change in progress is over.
bool refuse(QWidget *control, FieldLink::Report how, const std::string &message, bool *refusing)
{
    if (how == FieldLink::Report::Throw)
        throw Error(message);
    if (refusing)
        *refusing = true;
    // Where the focus was going. When a press on a button moved it, the
    // release went to the message box, and the window may be inactive still
    // when the focus comes back: the button would stay drawn pressed.
    const QPointer<QWidget> taker = QApplication::focusWidget();
    dialogs::showError(control, message);
    QTimer::singleShot(0, control, [control, refusing, taker] {
        if (auto *button = qobject_cast<QAbstractButton *>(taker.data()))
            button->setDown(false);
        control->setFocus(Qt::OtherFocusReason);
        if (refusing)
            *refusing = false;
    });
    return false;
}

// Stores a text into the link's field; a refusal by the table is reported.
bool store(FieldLink &link, QWidget *control, FieldLink::Report how, const std::string &cp1252,
           bool *refusing = nullptr)
{
    try {
        Table &t = *link.table();
        const orcavix::FieldDef &def = t.fields()[t.fieldIndex(link.field())];
        if (isNumberField(def)) {
            const std::optional<double> v =
                typedNumber(storedtext::toQString(cp1252), def, desktoplocale::numberSeparators(),
                            t.displayLabel(def.name));
            t.setValue(link.field(), v ? orcavix::Value::number(*v) : orcavix::Value());
        } else {
            t.setText(link.field(), cp1252);
        }
    } catch (const Error &e) {
        return refuse(control, how, e.what(), refusing);
    }
    return true;
}

// Pasted or dropped line breaks and tabs show at once as the spaces they are
// stored as.
void keepSingleLine(QLineEdit *edit)
{
    const QString text = edit->text();
    const QString single = storedtext::singleLine(text);
    if (single == text)
        return;
    const auto cursor = storedtext::singleLine(text.left(edit->cursorPosition())).size();
    edit->setText(single);
    edit->setCursorPosition(static_cast<int>(cursor));
}

// A box without the focus shows the start of a long value, not its end.
void showStart(QLineEdit *edit)
{
    if (!edit->hasFocus())
        edit->setCursorPosition(0);
}

// Entered by the program (the window opening, a check pointing at the box),
// a box takes typing at the end of its value.
void cursorToEndOnEntry(QLineEdit *edit, const QFocusEvent *e)
{
    if (e->reason() == Qt::OtherFocusReason && !edit->hasSelectedText())
        edit->end(false);
}

bool isNavigationKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

} // namespace

// ---------------------------------------------------------------- FieldLink

FieldLink::~FieldLink()
{
    unbind();
}

void FieldLink::bind(Table &table, const std::string &field)
{
    unbind();
    m_table = &table;
    m_field = field;
    m_observer = table.addObserver([this](TableEvent e) { tableEvent(e); });
    m_hook = table.addBeforePost([this] {
        if (isInputModified())
            handOver(Report::Throw);
    });
    refresh();
}

void FieldLink::unbind()
{
    if (!m_table)
        return;
    m_table->removeObserver(m_observer);
    m_table->removeBeforePost(m_hook);
    m_table = nullptr;
}

void FieldLink::tableEvent(TableEvent e)
{
    switch (e) {
    case TableEvent::Opened:
    case TableEvent::Closed:
    case TableEvent::Scrolled:
        // Another record (or none): input typed for the old one must not reach it.
        abandonInput();
        break;
    case TableEvent::RecordChanged:
        // An assignment elsewhere must not wipe what the user is typing here.
        if (!isInputModified())
            refresh();
        break;
    case TableEvent::RowsChanged:
    case TableEvent::StateChanged:
        break;
    }
}

void FieldLink::startEditing()
{
    if (m_table && m_table->isActive() && !m_table->isEditing())
        m_table->edit();
}

FieldLink *focusedLink()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *link = dynamic_cast<FieldLink *>(w))
            return link;
    }
    return nullptr;
}

// ---------------------------------------------------------------- DBEdit

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] {
        keepSingleLine(this);
        m_modified = true;
        startEditing();
    });
}

bool DBEdit::handOver(Report how)
{
    if (!m_modified || !isLive(*this))
        return true;
    const QString entered = text();
    if (!store(*this, this, how, storedtext::fromQString(entered)))
        return false;
    m_modified = false;
    refresh(); // shows the value as stored: cut to the width, trailing spaces gone
    // Told with the stored value on the screen.
    storedtext::tellUnstorable(this, entered);
    return true;
}

void DBEdit::abandonInput()
{
    m_modified = false;
    refresh();
}

void DBEdit::refresh()
{
    m_modified = false;
    const int width = widthOf(*this);
    setMaxLength(width > 0 ? width : 32767);
    setReadOnly(!isLive(*this));
    setText(storedtext::toQString(storedOf(*this)));
    showStart(this);
}

void DBEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    cursorToEndOnEntry(this, e);
}

void DBEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (isPassingFocusChange(e))
        return;
    handOver();
    showStart(this);
}

void DBEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_modified) {
        abandonInput();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !handOver())
        return;
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- DBMaskEdit

DBMaskEdit::DBMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (masked()) {
            // Raw text never enters a masked box: every change goes through the editor.
            showEditor();
            return;
        }
        keepSingleLine(this);
        m_plainModified = true;
        startEditing();
    });
}

bool DBMaskEdit::isInputModified() const
{
    return masked() ? m_editor->isModified() : m_plainModified;
}

QString DBMaskEdit::editText() const
{
    return masked() ? storedtext::toQString(m_editor->text()) : text();
}

void DBMaskEdit::showEditor()
{
    if (!masked())
        return;
    if (hasFocus() || m_editor->isModified()) {
        setText(storedtext::toQString(m_editor->text()));
        setCursorPosition(m_editor->cursor());
    } else {
        setText(storedtext::toQString(m_shown));
        showStart(this);
    }
}

bool DBMaskEdit::handOver(Report how)
{
    if (!isInputModified() || !isLive(*this))
        return true;
    QString entered;
    std::string value;
    if (masked()) {
        const bool complete = m_editor->finish();
        showEditor();
        if (!complete)
            return refuse(this, how, IncompleteMask, &m_refusing);
        value = m_editor->storedValue();
    } else {
        entered = text();
        value = storedtext::fromQString(entered);
    }
    if (!store(*this, this, how, value, &m_refusing))
        return false;
    refresh();
    storedtext::tellUnstorable(this, entered);
    return true;
}

void DBMaskEdit::abandonInput()
{
    refresh();
}

void DBMaskEdit::refresh()
{
    m_plainModified = false;
    m_stored = storedOf(*this);
    const orcavix::FieldProps *props = table() ? table()->findProps(field()) : nullptr;
    // The date separator is the pair's, which a table does not reach; the
    // proposal's masks have none.
    m_mask = orcavix::EditMask::parse(props ? props->editMask : std::string(), '/');
    setReadOnly(!isLive(*this));
    if (m_mask.isEmpty()) {
        m_editor.reset();
        const int width = widthOf(*this);
        setMaxLength(width > 0 ? width : 32767);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        setAcceptDrops(true);
        setText(storedtext::toQString(m_stored));
        showStart(this);
        return;
    }
    // A telephone shows, and is edited from, the grouping its digits call
    // for (one stored as bare digits is not forced through the nine-digit
    // mask); one without digits shows as any empty box does.
    std::string start = m_stored;
    m_shown = m_mask.displayText(m_stored);
    if (props->editMask == orcavix::masks::Phone) {
        if (std::string phone = orcavix::masks::phoneText(m_stored); !phone.empty()) {
            m_shown = phone;
            start = std::move(phone);
        }
    }
    m_editor = std::make_unique<orcavix::MaskEditor>(m_mask, start);
    // A telephone of another length shows whole.
    setMaxLength(std::max(m_mask.length(), static_cast<int>(m_shown.size())));
    // The menu's paste and undo and dropped text would bypass the mask.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    showEditor();
}

void DBMaskEdit::takeSelection()
{
    // The line edit's cursor or selection may have moved by mouse or by
    // selection keys.
    if (hasSelectedText())
        m_editor->setSelection(selectionStart(), static_cast<int>(selectedText().size()));
    else
        m_editor->setCursor(cursorPosition());
}

void DBMaskEdit::edited()
{
    showEditor();
    if (m_editor->isModified())
        startEditing();
}

void DBMaskEdit::typeText(const QString &text)
{
    if (text.isEmpty())
        return;
    takeSelection();
    for (QChar c : text.normalized(QString::NormalizationForm_C)) {
        const std::string byte = storedtext::fromQString(QString(c));
        // A character Windows-1252 cannot hold is refused, not typed as "?".
        if (byte.size() != 1 || (byte[0] == '?' && c != u'?'))
            continue;
        m_editor->typeChar(byte[0]); // a refused character is ignored
    }
    edited();
}

// Handles one key of a masked box; false when the key is not an edit key.
bool DBMaskEdit::editKey(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e == QKeySequence::Paste) {
        typeText(QGuiApplication::clipboard()->text());
        return true;
    }
    if (e == QKeySequence::Cut) {
        copy();
        takeSelection();
        m_editor->deleteChar();
        edited();
        return true;
    }
    if (e == QKeySequence::Undo || e == QKeySequence::Redo)
        return true;
    if (isNavigationKey(e->key()) && mods == Qt::NoModifier) {
        switch (e->key()) {
        case Qt::Key_Left:
            m_editor->cursorLeft();
            break;
        case Qt::Key_Right:
            m_editor->cursorRight();
            break;
        case Qt::Key_Home:
            m_editor->setCursor(0);
            break;
        default:
            m_editor->setCursor(m_mask.length());
            break;
        }
        setCursorPosition(m_editor->cursor());
        return true;
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
        takeSelection();
        m_editor->backspace();
        edited();
        return true;
    case Qt::Key_Delete:
        takeSelection();
        m_editor->deleteChar();
        edited();
        return true;
    default:
        break;
    }
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier)) && !e->text().isEmpty() &&
        e->text().at(0).isPrint()) {
        typeText(e->text());
        return true;
    }
    return false;
}

void DBMaskEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Escape) {
        if (!isInputModified()) {
            QLineEdit::keyPressEvent(e); // passes Esc on, to close a dialog
            return;
        }
        abandonInput();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!handOver())
            return;
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (!masked() || isReadOnly()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (editKey(e))
        return;
    // Selection, copying and focus keys change no text.
    if (isNavigationKey(key) || e == QKeySequence::Copy || e == QKeySequence::SelectAll ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->ignore();
}

void DBMaskEdit::focusInEvent(QFocusEvent *e)
{
    // The mask may have changed since the box was last shown.
    if (!isInputModified())
        refresh();
    QLineEdit::focusInEvent(e);
    if (!masked()) {
        cursorToEndOnEntry(this, e);
        return;
    }
    // Entered by keyboard or by the program, typing replaces the whole value;
    // a click places the cursor, and a refused input taken back stays as it is.
    const Qt::FocusReason r = e->reason();
    const bool selectAll =
        !m_refusing && (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
                        r == Qt::ShortcutFocusReason || r == Qt::OtherFocusReason);
    showEditor();
    if (selectAll)
        setSelection(0, m_mask.length());
}

void DBMaskEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (isPassingFocusChange(e) || m_refusing)
        return;
    if (isInputModified())
        handOver();
    else
        showEditor(); // back to the display text
    if (!masked())
        showStart(this);
}

void DBMaskEdit::mousePressEvent(QMouseEvent *e)
{
    QLineEdit::mousePressEvent(e);
    if (!masked() || hasSelectedText())
        return;
    m_editor->setCursor(cursorPosition());
    setCursorPosition(m_editor->cursor());
}

void DBMaskEdit::inputMethodEvent(QInputMethodEvent *e)
{
    if (!masked()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    // Only committed text counts, typed character by character.
    if (!isReadOnly())
        typeText(e->commitString());
    e->accept();
}

// ---------------------------------------------------------------- DBRadioGroup

DBRadioGroup::DBRadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    // The groups are small (two entries in about 40 px): keep the margins thin.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 0, 4, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] {
        m_clicked = true;
        startEditing();
    });
}

void DBRadioGroup::setEntries(const QStringList &captions, const QStringList &values, int columns)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_values = values;
    auto *grid = static_cast<QGridLayout *>(layout());
    columns = std::max(columns, 1);
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], this);
        b->installEventFilter(this);
        m_group->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
        m_buttons << b;
    }
    if (table())
        refresh();
}

int DBRadioGroup::chosenIndex() const
{
    return m_buttons.indexOf(static_cast<QRadioButton *>(m_group->checkedButton()));
}

void DBRadioGroup::showChosen(int index)
{
    // An exclusive group cannot uncheck its last checked button.
    m_group->setExclusive(false);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
    m_group->setExclusive(true);
}

void DBRadioGroup::choose(int index)
{
    showChosen(index);
    m_clicked = true;
    startEditing();
}

QRadioButton *DBRadioGroup::button(int index) const
{
    return m_buttons.value(index);
}

bool DBRadioGroup::handOver(Report how)
{
    if (!m_clicked || !isLive(*this))
        return true;
    const int index = chosenIndex();
    if (index >= 0 && index < m_values.size()) {
        QWidget *focusBack = m_buttons[index];
        if (!store(*this, focusBack, how, storedtext::fromQString(m_values[index])))
            return false;
    }
    refresh();
    return true;
}

void DBRadioGroup::abandonInput()
{
    refresh();
}

void DBRadioGroup::refresh()
{
    m_clicked = false;
    const QString stored = storedtext::toQString(storedOf(*this));
    // Case counts: "j" chooses nothing.
    showChosen(isLive(*this) ? static_cast<int>(m_values.indexOf(stored)) : -1);
}

bool DBRadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_clicked) {
        abandonInput();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // Arrow keys choose the next or previous entry, as a click would,
        // also while no entry is chosen yet.
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int step = key == Qt::Key_Right || key == Qt::Key_Down ? 1
                         : key == Qt::Key_Left || key == Qt::Key_Up  ? -1
                                                                     : 0;
        const int at = m_buttons.indexOf(static_cast<QRadioButton *>(watched));
        if (step != 0 && at >= 0 && !m_buttons.isEmpty()) {
            const int next = (at + step + m_buttons.size()) % m_buttons.size();
            choose(next);
            m_buttons[next]->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut &&
        !isPassingFocusChange(static_cast<QFocusEvent *>(event))) {
        // The focus has already moved: moving between the entries is no exit.
        QWidget *now = QApplication::focusWidget();
        if (!now || (now != this && !isAncestorOf(now))) {
            if (handOver())
                emit exited();
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------- DBComboBox

DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Enter neither adds the text to the list nor swaps it for a list entry.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    auto *completer = new QCompleter(model(), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    setCompleter(completer);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        keepSingleLine(lineEdit());
        userChanged();
    });
    connect(this, &QComboBox::activated, this, &DBComboBox::userChanged);
    // Entries added after binding must not replace the value shown.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (table() && !m_modified && !m_refreshing)
            refresh();
    });
}

void DBComboBox::userChanged()
{
    if (m_refreshing)
        return;
    m_modified = true;
    startEditing();
}

bool DBComboBox::handOver(Report how)
{
    if (!m_modified || !isLive(*this))
        return true;
    // A text the list holds, in whatever case it was typed or completed, is
    // stored as listed ("sp" as "SP").
    const int listed = findText(currentText(), Qt::MatchFixedString);
    const QString text = listed >= 0 ? itemText(listed) : currentText();
    if (!store(*this, this, how, storedtext::fromQString(text)))
        return false;
    m_modified = false;
    refresh();
    storedtext::tellUnstorable(this, text);
    return true;
}

void DBComboBox::abandonInput()
{
    m_modified = false;
    refresh();
}

void DBComboBox::refresh()
{
    m_refreshing = true;
    const QString text = storedtext::toQString(storedOf(*this));
    setCurrentIndex(findText(text)); // exact, case counts
    setEditText(text);
    showStart(lineEdit());
    lineEdit()->setReadOnly(!isLive(*this));
    m_refreshing = false;
    m_modified = false;
}

template <class Handler> void DBComboBox::keepingText(Handler run)
{
    const QString held = currentText();
    m_refreshing = true; // the swap is no change by the user
    run();
    if (currentText() != held)
        setEditText(held);
    m_refreshing = false;
}

void DBComboBox::focusOutEvent(QFocusEvent *e)
{
    // What is stored is handOver()'s decision, not the base class's swapping
    // in a list entry.
    keepingText([&] { QComboBox::focusOutEvent(e); });
    if (isPassingFocusChange(e))
        return;
    handOver();
    showStart(lineEdit());
}

void DBComboBox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_modified && !view()->isVisible()) {
        abandonInput();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        keepingText([&] { QComboBox::keyPressEvent(e); });
        return;
    }
    QComboBox::keyPressEvent(e);
}

std::optional<double> typedNumber(const QString &text, const orcavix::FieldDef &def,
                                  const orcavix::NumberSeparators &seps, const std::string &label)
{
    const std::string utf8 = text.toStdString();
    // Before reading it: a double would round the digits beyond into
    // another number without a word.
    if (orcavix::significantDigits(utf8) > orcavix::MaxSignificantDigits) {
        const std::string why = orcavix::tooManyDigitsReason(utf8);
        throw Error("O" + why.substr(1));
    }
    const bool integer = def.type == orcavix::FieldType::Integer;
    orcavix::TypedNumber n = orcavix::parseTypedFloat(utf8, seps);
    // A price copied from a spreadsheet or a document ("R$ 1.234,56",
    // "(5,00)") is read as the price-sheet import reads it, where that form
    // agrees with the desktop's decimal comma.
    if (!n.valid && !integer && seps.decimal == ",") {
        const orcavix::SheetAmount amount = orcavix::parseSheetAmount(utf8);
        if (amount.problem == orcavix::SheetAmount::Problem::None)
            n = {true, amount.value};
    }
    if (!n.valid ||
        (integer && n.value && *n.value != static_cast<double>(static_cast<int32_t>(*n.value)))) {
        const std::string quoted = "'" + orcavix::clipped(utf8) + "'";
        if (integer)
            throw Error(orcavix::notAnIntegerFor(orcavix::clipped(utf8), label));
        // The separators are the desktop's: the hint shows which one is the
        // decimal comma, as a price pasted with a dot is the usual slip.
        const std::string mark = seps.decimal == ","   ? "vírgula"
                                 : seps.decimal == "." ? "ponto"
                                                       : "\"" + seps.decimal + "\"";
        throw Error(quoted + " não é um valor válido para " + label + ": use " + mark +
                    " para os centavos, por exemplo 1" + seps.thousands + "234" + seps.decimal +
                    "56");
    }
    if (n.value && !orcavix::fileCanCarry(*n.value))
        throw Error("O número " + orcavix::clipped(utf8) +
                    " é grande demais para o arquivo da proposta.");
    return n.value;
}

} // namespace datacontrols
