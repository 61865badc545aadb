#include "app/main_form.h"
#include "widgets/application.h"

int main(int argc, char *argv[])
{
    OrcavixApplication app(argc, argv);
    TMainForm form;
    form.show();
    return app.exec();
}
