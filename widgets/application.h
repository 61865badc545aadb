#pragma once
#include <QApplication>

// The program's application object: an error that escapes an event handler
// is shown in the standard error box instead of ending the program.
class OrcavixApplication : public QApplication
{
public:
    OrcavixApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // What the program sets on its application: the font substitutions and
    // the toolkit's own words (file and print dialogs) in the desktop's
    // language. No display name: the toolkit would append it to every window
    // and message box title on X11 and Windows ("Confirme — ...").
    static void setUp(QApplication &app);
};
