// The web engine's start beside the programs' own start-up threads: once
// prepareWebEngineEnvironment() has run, the engine adds no variable to the
// process's environment. Adding one makes the C library move the list of
// variables while the start's worker threads may be reading it (the font
// configuration, FreeType and OpenSSL read it without Qt's lock), and such a
// reader crashed now and then.
#include <QApplication>
#include <QProcessEnvironment>
#include <QTest>
#include <QWebEngineProfile>

#include "common/widgets/pageviewer.h"

class TstWebEngineStart : public QObject {
    Q_OBJECT

private slots:
    void engineStartAddsNoVariable() {
        const QStringList before = QProcessEnvironment::systemEnvironment().keys();
        // The first profile starts the engine.
        QWebEngineProfile profile;
        QStringList added;
        for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
            if (!before.contains(name))
                added << name;
        QVERIFY2(added.isEmpty(), qPrintable(added.join(QStringLiteral(", "))));
    }
};

int main(int argc, char** argv) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    TstWebEngineStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webengine_start.moc"
