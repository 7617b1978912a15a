// Morvek: the teacher's editor of the textbook database.

#include <QApplication>

#include "common/layout.h"
#include "common/pagepaths.h"
#include "common/pageviewer.h"
#include "editor/Unit1.h"

int main(int argc, char* argv[]) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvek"));
    // The caption of every message box.
    QApplication::setApplicationDisplayName(QStringLiteral("Заполнение базы данных"));
    tb::installFontSubstitutions();
    tb::installRussianTranslations();

    TForm1 form(tb::programFolder());
    form.show();
    return app.exec();
}
