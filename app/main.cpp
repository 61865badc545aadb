#include "application.h"
#include "dialogs.h"
#include "fonts.h"
#include "main_form.h"

int main(int argc, char *argv[])
{
    OrcavixApplication app(argc, argv);
    QApplication::setApplicationDisplayName(dialogs::applicationTitle());
    fonts::installSubstitutions();
    TMainForm form;
    form.show();
    return app.exec();
}
