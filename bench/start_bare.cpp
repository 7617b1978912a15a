// The baseline of the reader's start: a bare program that opens a window
// with a web view and a dialog, lets them show, and ends.
#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "common/pageviewer.h"

int main(int argc, char* argv[]) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QWebEngineView(&window);
    layout->addWidget(view);
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    window.resize(733, 538);
    window.show();
    QDialog dialog;
    dialog.resize(269, 151);
    dialog.show();
    QApplication::processEvents();
    return 0;
}
