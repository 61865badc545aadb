#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;

// "Ajuda do Orcavix": the user guide, written into the program, in a window
// of its own beside the main one. One per owner; F1 brings it back.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // The owner's guide, made on first use, shown and brought to the front.
    static HelpWindow *showFor(QWidget *owner);

    explicit HelpWindow(QWidget *owner);

    QTextBrowser *browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void find(bool backwards);

    QTextBrowser *m_browser;
    QLineEdit *m_search;
    QLabel *m_searchResult;
};
