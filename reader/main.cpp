// Tivalo, the reader: the students' program of the electronic textbook.

#include <QApplication>

#include "common/layout.h"
#include "common/pagepaths.h"
#include "common/pageviewer.h"
#include "reader/Unit1.h"
#include "reader/Unit2.h"
#include "reader/Unit3.h"

int main(int argc, char* argv[]) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    tb::installFontSubstitutions();
    tb::installRussianTranslations();
    QApplication::setApplicationName(QStringLiteral("Tivalo"));
    // The product title: the task bar and the captions of message boxes.
    QApplication::setApplicationDisplayName(QStringLiteral("Сельвара"));

    const QString folder = tb::programFolder();
    TForm1 form1(folder);
    TForm2 form2(form1, folder);
    // Without its database the reader cannot work: the preparation has said
    // why, and nothing else of the start happens.
    if (form2.failed())
        return 1;
    TForm3 form3;
    form1.setSignInDialog(&form2);
    form1.setAboutBox(&form3);

    form1.SignIn();
    // Closed while the sign-in dialog was showing.
    if (!form1.isVisible())
        return 0;
    return app.exec();
}
