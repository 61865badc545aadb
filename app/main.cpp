#include "dialogs.h"
#include "fonts.h"
#include "main_form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(dialogs::applicationTitle());
    fonts::installSubstitutions();
    TMainForm form;
    form.show();
    return app.exec();
}
