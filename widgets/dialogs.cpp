/*
 * Routes message boxes, file, choice and print dialogs through one Provider. provider() returns
 * the one a test installed, or else a function-local static RealDialogs that drives the Qt
 * dialogs. showError, attention, inform, confirm and askYesNoCancel each fill a Message with a
 * fixed caption, icon and buttons and hand it to that provider, so a test's provider receives
 * exactly what the user would see. RealDialogs maps the program's Button and Icon values to
 * QMessageBox values and back, and answers escapeAnswer when the box yields no listed button.
 */
#include "widgets/dialogs.h"

#include "proposal/base/error.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace dialogs {

namespace {

QMessageBox::StandardButton standard(Button b)
{
    switch (b) {
    case Button::Ok:
        return QMessageBox::Ok;
    case Button::Cancel:
        return QMessageBox::Cancel;
    case Button::Yes:
        return QMessageBox::Yes;
    case Button::No:
        return QMessageBox::No;
    }
    // Reached only for a value outside the four enumerators.
    return QMessageBox::Ok;
}

// The words on the buttons: the program speaks Portuguese whatever
// translations of the toolkit are installed.
QString buttonText(Button b)
{
    switch (b) {
    case Button::Ok:
        return QStringLiteral("OK");
    case Button::Cancel:
        return QStringLiteral("Cancelar");
    case Button::Yes:
        return QStringLiteral("&Sim");
    case Button::No:
        return QStringLiteral("&Não");
    }
    return {};
}

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

class RealDialogs : public Provider
{
public:
    Button message(QWidget *parent, const Message &m) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(m.caption);
        box.setText(m.text);
        box.setIcon(boxIcon(m.icon));
        for (Button b : m.buttons)
            box.addButton(standard(b))->setText(m.buttonTexts.value(b, buttonText(b)));
        box.setDefaultButton(standard(m.defaultButton));
        // Esc and the close box trigger this button, so closing the box yields the same code as
        // clicking it.
        const Button escape = escapeAnswer(m);
        box.setEscapeButton(box.button(standard(escape)));
        // Modal for the whole application, as every question of the program.
        box.setWindowModality(Qt::ApplicationModal);
        const int chosen = box.exec();
        // The code returned by exec() is matched back over m.buttons to recover the enum. Any
        // result that matches no listed button answers the escape button.
        for (Button b : m.buttons)
            if (chosen == standard(b))
                return b;
        return escape;
    }

    QString openFile(QWidget *parent, const FileRequest &r) override
    {
        return QFileDialog::getOpenFileName(parent, r.title, r.directory, r.filter);
    }

    QString saveFile(QWidget *parent, const FileRequest &r) override
    {
        return QFileDialog::getSaveFileName(parent, r.title, r.directory, r.filter);
    }

    int choose(QWidget *parent, const Choice &c) override
    {
        bool ok = false;
        const QString picked =
            QInputDialog::getItem(parent, c.title, c.label, c.options, 0, false, &ok);
        // The picked text's position in the options. The list is not editable, so the text is one
        // of them. With duplicate texts, the first match's position is returned.
        return ok ? static_cast<int>(c.options.indexOf(picked)) : -1;
    }

    bool print(QWidget *parent, QPrinter *printer, int minPage, int maxPage) override
    {
        QPrintDialog dialog(printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(minPage, maxPage);
        return dialog.exec() == QDialog::Accepted;
    }
};

RealDialogs &realDialogs()
{
    // Created on first use and kept until the program ends; every call made without an installed
    // provider gets this same object.
    static RealDialogs d;
    return d;
}

// install() only stores this pointer, so an installed provider must outlive its use or be removed
// with nullptr.
Provider *installed = nullptr;

} // namespace

BusyCursor::BusyCursor()
{
    // Qt keeps override cursors on a stack, so nested BusyCursors each remove only their own on
    // destruction.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

Provider &provider()
{
    return installed ? *installed : realDialogs();
}

void install(Provider *p)
{
    installed = p;
}

QString applicationTitle()
{
    return QStringLiteral("Sistema de Digitação de Propostas");
}

void showError(QWidget *parent, const std::string &utf8Message)
{
    Message m;
    m.caption = applicationTitle();
    // The message is UTF-8 on both sides of orcavix::errorBoxText, which matches what
    // QString::fromStdString reads.
    m.text = QString::fromStdString(orcavix::errorBoxText(utf8Message));
    m.icon = Icon::Error;
    provider().message(parent, m);
}

Button escapeAnswer(const Message &m)
{
    // Worked cases: {Yes, No, Cancel} gives Cancel, {Yes, No} gives No, and {Ok} gives Ok. An
    // empty list gives Ok through value()'s default.
    if (m.buttons.contains(Button::Cancel))
        return Button::Cancel;
    if (m.buttons.contains(Button::No))
        return Button::No;
    return m.buttons.value(0, Button::Ok);
}

void attention(QWidget *parent, const QString &text)
{
    Message m;
    m.caption = QStringLiteral("ATENÇÃO");
    m.text = text;
    m.icon = Icon::None;
    provider().message(parent, m);
}

void inform(QWidget *parent, const QString &text)
{
    Message m;
    m.caption = applicationTitle();
    m.text = text;
    m.icon = Icon::Information;
    provider().message(parent, m);
}

bool confirm(QWidget *parent, const QString &question)
{
    Message m;
    m.caption = QStringLiteral("Confirme");
    m.text = question;
    m.icon = Icon::Question;
    m.buttons = {Button::Yes, Button::No};
    m.defaultButton = Button::Yes;
    // No Cancel is offered, so Esc and the close box answer No, and closing the box counts as not
    // confirmed.
    return provider().message(parent, m) == Button::Yes;
}

Button askYesNoCancel(QWidget *parent, const QString &question)
{
    Message m;
    m.caption = QStringLiteral("Confirme");
    m.text = question;
    m.icon = Icon::Question;
    m.buttons = {Button::Yes, Button::No, Button::Cancel};
    m.defaultButton = Button::Yes;
    // The Button itself is returned, so callers can tell No apart from Cancel.
    return provider().message(parent, m);
}

} // namespace dialogs
