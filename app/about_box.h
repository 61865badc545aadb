#pragma once
#include "widgets/dialogs.h"

class QWidget;

// "Sobre o Orcavix" (a button of the user guide): the version, the licence and
// what the program is for, in one message box of the dialog seam.
namespace aboutbox {

dialogs::Message message();
void show(QWidget *parent);

} // namespace aboutbox
