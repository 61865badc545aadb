#pragma once

class QApplication;

// What the program sets on its application object before its first window:
// its version, the desktop entry it belongs to, Qt's own texts in Portuguese
// and the font substitutions. No application display name: Qt appends one to
// every window and message box title on X11 and Windows ("Confirme — ..."),
// and the captions must read exactly as designed.
void setUpProgram(QApplication &app);
