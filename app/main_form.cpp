#include "main_form.h"

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("MainForm");
    setWindowTitle(QStringLiteral("ORCAVIX - Sistema de Digitação de Proposta 2013"));
    resize(913, 637);
}
