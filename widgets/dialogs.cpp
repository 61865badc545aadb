#include "widgets/dialogs.h"

#include "proposal/error.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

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
    return QMessageBox::Ok;
}

class RealDialogs : public Provider
{
public:
    Button message(QWidget *parent, const Message &m) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(m.caption);
        box.setText(m.text);
        switch (m.icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        }
        QMessageBox::StandardButtons buttons;
        for (Button b : m.buttons)
            buttons |= standard(b);
        box.setStandardButtons(buttons);
        box.setDefaultButton(standard(m.defaultButton));
        // Modal for the whole application, as every question of the program.
        box.setWindowModality(Qt::ApplicationModal);
        const int chosen = box.exec();
        for (Button b : m.buttons)
            if (chosen == standard(b))
                return b;
        // Closed by Esc or the close box: the escape answer.
        return m.buttons.contains(Button::No)       ? Button::No
               : m.buttons.contains(Button::Cancel) ? Button::Cancel
                                                    : m.buttons.value(0, Button::Ok);
    }

    QString openFile(QWidget *parent, const FileRequest &r) override
    {
        return QFileDialog::getOpenFileName(parent, r.title, r.directory, r.filter);
    }

    QString saveFile(QWidget *parent, const FileRequest &r) override
    {
        return QFileDialog::getSaveFileName(parent, r.title, r.directory, r.filter);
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
    static RealDialogs d;
    return d;
}

Provider *installed = nullptr;

} // namespace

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
    m.text = QString::fromStdString(orcavix::errorBoxText(utf8Message));
    m.icon = Icon::Error;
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
    return provider().message(parent, m) == Button::Yes;
}

} // namespace dialogs
