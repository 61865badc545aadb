#include "widgets/application.h"

#include "proposal/error.h"
#include "widgets/dialogs.h"
#include "widgets/fonts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

OrcavixApplication::OrcavixApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setUp(*this);
}

void OrcavixApplication::setUp(QApplication &app)
{
    fonts::installSubstitutions();
    auto *toolkitWords = new QTranslator(&app);
    if (toolkitWords->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(toolkitWords);
    else
        delete toolkitWords;
}

bool OrcavixApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const orcavix::Error &e) {
        dialogs::showError(activeWindow(), e.what());
    } catch (const std::exception &e) {
        dialogs::showError(activeWindow(), e.what());
    }
    return false;
}
