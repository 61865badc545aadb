#pragma once
#include <QString>
#include <QStringList>

class QApplication;

// What the program sets on its application object before its first window:
// its version, the desktop entry it belongs to, Qt's own texts in Portuguese
// and the font substitutions. No application display name: Qt appends one to
// every window and message box title on X11 and Windows ("Confirme — ..."),
// and the captions must read exactly as designed.
void setUpProgram(QApplication &app);

// What the command line asks for, once Qt has taken its own options.
struct StartRequest
{
    QString proposalFile; // full path of the proposal file to load at start; empty: none
    QString error;        // why the command line was not understood; empty when it was
};

// Reads the program's arguments (the first is the program itself): at most one
// proposal file, as the desktop entry passes it; "--" ends the options, so a
// file name may start with "-".
StartRequest readCommandLine(const QStringList &arguments);
