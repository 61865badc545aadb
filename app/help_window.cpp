/*
 * A top-level window, parented to an owner widget, shows the guide from a Qt resource in a text
 * browser, with a search box, an about button and a close button. showFor reuses the owner's
 * direct HelpWindow child when there is one, so repeated calls bring back the same window. Return,
 * the find-next shortcut and the find-previous shortcut all run find, which wraps around the
 * document once; the result label clears whenever the search text changes. Esc with no modifiers
 * closes the window once no child control has used the key.
 */
#include "app/help_window.h"

#include "app/about_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow *HelpWindow::showFor(QWidget *owner)
{
    // Only direct children are searched, so a HelpWindow parented deeper in the owner's tree is
    // not found and a second one would be made.
    auto *help = owner->findChild<HelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new HelpWindow(owner);
    // Showing, raising and activating together bring a hidden or buried window forward with
    // keyboard focus.
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

// The Qt::Window flag makes this a separate window while the owner stays its parent, so Qt deletes
// it together with the owner.
HelpWindow::HelpWindow(QWidget *owner)
    : QWidget(owner, Qt::Window), m_browser(new QTextBrowser(this)), m_search(new QLineEdit(this)),
      m_searchResult(new QLabel(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Ajuda do Orcavix"));
    resize(780, 640);

    auto *searchLabel = new QLabel(QStringLiteral("&Procurar:"), this);
    // The buddy lets the label's Alt+P shortcut move focus to the search box.
    searchLabel->setBuddy(m_search);
    m_search->setObjectName(QStringLiteral("SearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("palavra ou frase (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    m_search->setToolTip(QStringLiteral("Enter ou F3 procura a próxima ocorrência, Shift+F3 a "
                                        "anterior"));
    m_searchResult->setObjectName(QStringLiteral("SearchResult"));
    auto *about = new QPushButton(QStringLiteral("&Sobre o Orcavix"), this);
    about->setObjectName(QStringLiteral("AboutButton"));
    about->setAutoDefault(false);
    auto *closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    closeButton->setAutoDefault(false);
    closeButton->setToolTip(QStringLiteral("Fechar a ajuda (Esc)"));

    // Only the guide's own sections: nothing is fetched, nothing leaves the program.
    m_browser->setObjectName(QStringLiteral("GuideBrowser"));
    m_browser->setAccessibleName(QStringLiteral("Guia do usuário"));
    // With external links off, clicking a link that leaves the guide opens nothing outside the
    // program.
    m_browser->setOpenExternalLinks(false);
    m_browser->setSource(QUrl(QStringLiteral("qrc:/ajuda/guia.html")));

    auto *top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);
    top->addWidget(m_searchResult);
    top->addStretch();
    top->addWidget(about);
    top->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_browser, 1);
    // Tab goes from the search box through the guide's links to the buttons.
    setTabOrder(m_search, m_browser);
    setTabOrder(m_browser, about);
    setTabOrder(about, closeButton);

    connect(about, &QPushButton::clicked, this, [this] { aboutbox::show(this); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Selecting the existing text lets a new search word replace it as it is typed.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
            [this] { find(false); });
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            [this] { find(true); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { find(false); });
    // Any edit clears "Não encontrado", so the label never reports on a word that is no longer in
    // the box.
    connect(m_search, &QLineEdit::textChanged, m_searchResult, &QLabel::clear);
    // Keyboard focus starts in the guide, so arrow keys and Page keys scroll it at once.
    m_browser->setFocus();
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc closes, as in a dialog: it reaches here when no control used it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The text is trimmed, and an empty search does nothing. If the search from the current cursor
// fails, the cursor is saved, moved to the start (to the end when going backwards) and the search
// is tried once more. If that fails too, the saved cursor is put back, so the selection stays
// where it was. For example, after the last "preço" a forward search fails, then finds the first
// "preço" from the start.
void HelpWindow::find(bool backwards)
{
    const QString text = m_search->text().trimmed();
    if (text.isEmpty())
        return;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = m_browser->find(text, flags);
    if (!found) {
        // Past the end (or the start), the search goes round once.
        const QTextCursor before = m_browser->textCursor();
        m_browser->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
        found = m_browser->find(text, flags);
        if (!found)
            m_browser->setTextCursor(before);
    }
    // A successful search leaves the label empty.
    m_searchResult->setText(found ? QString() : QStringLiteral("Não encontrado"));
}
