// The baseline of the reader's start: a bare program that opens a window
// with a web view and a dialog, lets them show, and ends. The view shows an
// empty page, or the page file given as the argument.
//
// It links Qt alone. Linked with the textbook's libraries it would load
// theirs (SQLCipher with OpenSSL's libcrypto, Nettle, ...) at every start,
// and a baseline made slower by the reader's own libraries flatters the
// reader's ratio.
#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char* argv[]) {
    // As the programs start the web engine (prepareWebEngineEnvironment):
    // the sandbox refuses to run as root, and the contexts are shared.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
