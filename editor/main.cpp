// Morvek: the teacher's editor of the textbook database.

#include <QApplication>

#include "common/course/pagepaths.h"
#include "common/db/cipherkey.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/serverwaitcursor.h"
#include "common/widgets/startup.h"
#include "common/widgets/style.h"
#include "editor/windows/Unit1.h"

int main(int argc, char* argv[]) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvek"));
    // The file's raw key is remembered in the user's cache folder (see
    // cipherkey.h); a server's waits show the wait cursor.
    tb::engine::setRememberFileKeys(true);
    tb::showServerWaits();
    // The caption of every message box. Not Qt's display name: Qt would add
    // that to the caption of the password prompt and the file dialogs.
    tb::Dialogs::setApplicationTitle(QStringLiteral("Заполнение базы данных"));
    tb::installFontSubstitutions();
    tb::applyAccessibleColours();
    tb::installRussianTranslations();

    TForm1 form(tb::programFolder());
    form.show();
    return app.exec();
}
