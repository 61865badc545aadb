#include "app/main_form.h"
#include "widgets/application.h"
#include "widgets/dialogs.h"
#include "widgets/fonts.h"

int main(int argc, char *argv[])
{
    OrcavixApplication app(argc, argv);
    QApplication::setApplicationDisplayName(dialogs::applicationTitle());
    fonts::installSubstitutions();
    TMainForm form;
    form.show();
    return app.exec();
}
