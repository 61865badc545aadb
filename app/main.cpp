#include "main_form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Sistema de Digitação de Propostas"));
    TMainForm form;
    form.show();
    return app.exec();
}
