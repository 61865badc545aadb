#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>

class QWidget;
class QPrinter;

// The one seam through which every question, message, error box and file or
// print dialog of the program goes, so that tests can answer and read them.
namespace dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum class Button { Ok, Cancel, Yes, No };

struct Message
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Button> buttons{Button::Ok};
    Button defaultButton = Button::Ok;
    // Words a button shows instead of its usual ones ("Ver a lista").
    QMap<Button, QString> buttonTexts;
};

struct FileRequest
{
    QString title;
    QString filter; // Qt form: "Arquivos XML (*.xml)"
    QString directory;
};

// One of a few named options, picked from a list.
struct Choice
{
    QString title;
    QString label;
    QStringList options;
};

class Provider
{
public:
    virtual ~Provider() = default;
    // Shows a modal message box; returns the button chosen (escapeAnswer
    // when the box was closed without a button).
    virtual Button message(QWidget *parent, const Message &m) = 0;
    // An existing file to open; empty when cancelled.
    virtual QString openFile(QWidget *parent, const FileRequest &r) = 0;
    // A file name to save to; empty when cancelled.
    virtual QString saveFile(QWidget *parent, const FileRequest &r) = 0;
    // The position of the option picked from c.options (the first one
    // offered); -1 when cancelled.
    virtual int choose(QWidget *parent, const Choice &c) = 0;
    // The printer set-up dialog for `printer`: no printing to a file, no
    // selection, from-to pages limited to minPage..maxPage; true when confirmed.
    virtual bool print(QWidget *parent, QPrinter *printer, int minPage, int maxPage) = 0;
};

// The busy cursor for a long load or save, while it lives. End it before
// showing a box: a question never comes with the busy cursor.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The provider in use: the real dialogs unless a test installed another.
Provider &provider();
// Installs `p` (not owned); nullptr restores the real dialogs.
void install(Provider *p);

// The application title, the caption of the standard error box.
QString applicationTitle();

// The standard error box: the message with "." added by the rule, the
// application title as caption, an error icon and OK.
void showError(QWidget *parent, const std::string &utf8Message);
// The answer of a box closed by Esc or its close box: Cancel when offered,
// else No when offered, else the first button.
Button escapeAnswer(const Message &m);

// A warning about the supplier's data: caption "ATENÇÃO", no icon, OK.
void attention(QWidget *parent, const QString &text);
// A notice that something was done: caption the application title,
// information icon, OK.
void inform(QWidget *parent, const QString &text);
// A confirmation: caption "Confirme", question icon, Yes (default) and No.
bool confirm(QWidget *parent, const QString &question);
// A question that can be withdrawn: caption "Confirme", question icon, Yes
// (default), No and Cancelar; Esc and the close box answer Cancel.
Button askYesNoCancel(QWidget *parent, const QString &question);

} // namespace dialogs
