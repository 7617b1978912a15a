// The reader's start up to the sign-in dialog on screen, as main() runs it,
// on the program folder given as the argument; the dialog is then closed as
// a guest would and the program ends.
#include <QApplication>
#include <QDialog>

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
    if (argc < 2)
        return 2;
    ReaderProgram program;
    program.onMainWindow = [](TForm1& form) {
        form.setDialogRunner([](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            return int(QDialog::Rejected);
        });
    };
    const ReaderProgram::Outcome outcome = program.Start(QString::fromLocal8Bit(argv[1]));
    QApplication::processEvents();
    return outcome == ReaderProgram::Outcome::Run ? 0 : 1;
}
