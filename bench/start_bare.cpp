// The baseline of the reader's start: a bare program that opens a window
// with a web view and a dialog, lets them show, and ends. The view shows an
// empty page, or the page file given as the argument.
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
    view->setUrl(argc > 1 ? QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))
                          : QUrl(QStringLiteral("about:blank")));
    window.resize(733, 538);
    window.show();
    QDialog dialog;
    dialog.resize(269, 151);
    dialog.show();
    QApplication::processEvents();
    return 0;
}
