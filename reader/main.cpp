// Tivalo, the reader: the students' program of the electronic textbook.

#include <QApplication>

#include "common/course/pagepaths.h"
#include "common/db/cipherkey.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/serverwaitcursor.h"
#include "common/widgets/startup.h"
#include "common/widgets/style.h"
#include "reader/windows/mainwindow.h"

int main(int argc, char* argv[]) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    tb::installFontSubstitutions();
    tb::applyAccessibleColours();
    tb::installRussianTranslations();
    QApplication::setApplicationName(QStringLiteral("Tivalo"));
    // The file's raw key is remembered in the user's cache folder (see
    // cipherkey.h); a server's waits show the wait cursor.
    tb::engine::setRememberFileKeys(true);
    tb::showServerWaits();

    ReaderProgram program;
    switch (program.Start(tb::programFolder())) {
        case ReaderProgram::Outcome::Failed:
            return 1;
        case ReaderProgram::Outcome::Closed:
            return 0;
        case ReaderProgram::Outcome::Run:
            break;
    }
    return app.exec();
}
