// A request that waits for a slow server holds the program's thread: the
// windows stay painted and say that they wait, and nothing the program was
// asked before the request (a timer, a key pressed) runs in the middle of
// it, only after.
#include <QtTest>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>

#include "common/db/connection.h"
#include "common/widgets/serverwaitcursor.h"
#include "support/fixture.h"
#include "support/tcpproxy.h"

namespace {

// What the program's widgets go through while a request is under way.
class Watch : public QObject {
public:
    explicit Watch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~Watch() override { qApp->removeEventFilter(this); }

    bool requesting = false;
    QSet<QString> painted;     // objectNames of the window's widgets painted during the request
    QList<bool> windowPaints;  // for each paint of the window: the wait line shown
    QStringList lineTexts;     // the wait line's text each time it was painted
    QSet<QObject*> lines;      // the wait lines painted
    int keysDuring = 0;
    bool waitCursorWhilePainting = true;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!requesting || !w || w->window() != window_)
            return false;
        if (e->type() == QEvent::Paint) {
            painted << w->objectName();
            if (w == window_) {
                auto* line = window_->findChild<QLabel*>("serverWaitLine");
                windowPaints << (line && line->isVisible());
            }
            if (w->objectName() == QLatin1String("serverWaitLine")) {
                lineTexts << static_cast<QLabel*>(w)->text();
                lines << w;
            }
            const QCursor* c = QGuiApplication::overrideCursor();
            waitCursorWhilePainting = waitCursorWhilePainting && c && c->shape() == Qt::WaitCursor;
        } else if (e->type() == QEvent::KeyPress) {
            ++keysDuring;
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

class TstServerWait : public QObject {
    Q_OBJECT

    tbtest::TestServer server;
    std::unique_ptr<tbtest::ServerDatabase> db;

    // A connection through proxy, opened before the proxy is slowed.
    bool openThrough(tb::Connection& c, const tbtest::TcpProxy& proxy) {
        tb::ServerAddress through = db->address();
        through.port = proxy.port();
        c.setServer(through, server.password);
        if (!c.open()) {
            qWarning("%s", qPrintable(c.error()));
            return false;
        }
        return true;
    }

private slots:
    void initTestCase() {
        server = tbtest::testServer();
        QVERIFY2(server.isValid(), qPrintable(server.error));
        db = std::make_unique<tbtest::ServerDatabase>();
        QVERIFY(db->isValid());
        tb::showServerWaits();
    }

    // Answers that take a second (half a second each way): the window and
    // its controls are painted again and again during the wait, with the
    // wait line over them and the wait cursor; two requests in a row show
    // one wait, not a line that goes and comes back; the line takes no
    // focus and goes once events run again, when the timer and the key
    // posted before the requests run, not inside them.
    void slowAnswerKeepsTheWindowPainted_data() {
        QTest::addColumn<int>("requests");
        QTest::newRow("one request") << 1;
        QTest::newRow("two in a row") << 2;
    }
    void slowAnswerKeepsTheWindowPainted() {
        QFETCH(int, requests);
        tbtest::TcpProxy proxy(db->address().port);
        QVERIFY(proxy.isValid());
        tb::Connection c;
        QVERIFY(openThrough(c, proxy));

        QWidget window;
        window.setObjectName("window");
        window.setWindowTitle("Окно");
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        edit->setObjectName("edit");
        edit->setAccessibleName("Поле");
        layout->addWidget(edit);
        window.resize(480, 320);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QCOMPARE(QApplication::focusWidget(), edit);

        Watch watch(&window);
        bool timerRan = false, timerDuring = false;
        QTimer::singleShot(0, &window, [&] {
            timerRan = true;
            timerDuring = watch.requesting;
        });
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "ж"));

        proxy.setDelay(500);
        QElapsedTimer t;
        t.start();
        watch.requesting = true;
        for (int i = 0; i < requests; ++i)
            QVERIFY2(c.exec("SELECT 1"), qPrintable(c.error()));
        watch.requesting = false;
        const qint64 ms = t.elapsed();
        QVERIFY2(ms >= 900 * requests, qPrintable(QString::number(ms)));

        // Painted during the wait: the window, its control, the line.
        QVERIFY2(watch.painted.contains("window"), qPrintable(watch.painted.values().join(',')));
        QVERIFY2(watch.painted.contains("edit"), qPrintable(watch.painted.values().join(',')));
        // Shown from 300 ms on, painted again about every 100 ms, each time
        // with the line over it and under the wait cursor.
        QVERIFY2(watch.windowPaints.size() >= 3 * requests,
                 qPrintable(QString::number(watch.windowPaints.size())));
        QVERIFY2(!watch.windowPaints.contains(false),
                 qPrintable(QDebug::toString(watch.windowPaints)));
        QCOMPARE(watch.lines.size(), 1);
        for (const QString& text : std::as_const(watch.lineTexts))
            QVERIFY2(text.startsWith(QStringLiteral("Ожидание ответа сервера…")), qPrintable(text));
        QVERIFY(watch.waitCursorWhilePainting);

        // Nothing that was waiting ran during the requests.
        QVERIFY(!timerRan);
        QCOMPARE(watch.keysDuring, 0);
        QCOMPARE(QApplication::focusWidget(), edit);
        // After them: the timer and the key run, the line and the cursor go.
        QTRY_VERIFY(timerRan);
        QVERIFY(!timerDuring);
        QTRY_COMPARE(edit->text(), QStringLiteral("ж"));
        QTRY_VERIFY(!window.findChild<QLabel*>("serverWaitLine"));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    // The line while it is there: a Russian accessible name and
    // description, out of the keyboard's way, inside the window.
    void waitLineIsAccessible() {
        tbtest::TcpProxy proxy(db->address().port);
        QVERIFY(proxy.isValid());
        tb::Connection c;
        QVERIFY(openThrough(c, proxy));
        QWidget window;
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QString name, description;
        Qt::FocusPolicy policy = Qt::StrongFocus;
        bool inside = false;
        struct Probe : QObject {
            std::function<void(QLabel*)> seen;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint &&
                    o->objectName() == QLatin1String("serverWaitLine"))
                    seen(static_cast<QLabel*>(o));
                return false;
            }
        } probe;
        probe.seen = [&](QLabel* line) {
            name = line->accessibleName();
            description = line->accessibleDescription();
            policy = line->focusPolicy();
            inside = line->parentWidget() == &window && window.rect().contains(line->geometry());
        };
        qApp->installEventFilter(&probe);
        proxy.setDelay(300);
        const bool ok = c.exec("SELECT 1");
        qApp->removeEventFilter(&probe);
        QVERIFY2(ok, qPrintable(c.error()));
        QCOMPARE(name, QStringLiteral("Ожидание ответа сервера"));
        QVERIFY(description.contains(QStringLiteral("сервер")));
        QCOMPARE(policy, Qt::NoFocus);
        QVERIFY(inside);
    }

    // Making the connection waits for the server too: a slow one (several
    // round trips of 800 ms) is waited for with the window painted and the
    // line shown, as one that never answers, which is given up after the
    // connection's time limit and said to be out of reach.
    void slowConnectionShowsTheWait_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("slow server") << false;
        QTest::newRow("server that never answers") << true;
    }
    void slowConnectionShowsTheWait() {
        QFETCH(bool, silent);
        tbtest::TcpProxy proxy(db->address().port);
        QVERIFY(proxy.isValid());
        QWidget window;
        window.setObjectName("window");
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        proxy.setDelay(400);
        proxy.setSilent(silent);
        tb::ServerAddress through = db->address();
        through.port = proxy.port();
        tb::Connection c;
        c.setServer(through, server.password);
        Watch watch(&window);
        QElapsedTimer t;
        t.start();
        watch.requesting = true;
        const bool opened = c.open();
        watch.requesting = false;
        const qint64 ms = t.elapsed();
        QCOMPARE(opened, !silent);
        if (silent) {
            QVERIFY2(c.error().contains(QStringLiteral("недоступен")), qPrintable(c.error()));
            QVERIFY2(ms >= 4500 && ms < 8000, qPrintable(QString::number(ms)));
        }
        QVERIFY2(watch.windowPaints.size() >= 3,
                 qPrintable(QString::number(watch.windowPaints.size())));
        QVERIFY(!watch.windowPaints.contains(false));
        QTRY_VERIFY(!window.findChild<QLabel*>("serverWaitLine"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A quick answer (well under the 300 ms a user notices) and a slow
    // request made on a thread of its own show nothing: no cursor, no line.
    void quickOrOtherThreadShowsNothing_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("onThread");
        QTest::newRow("quick answer") << 40 << false;
        QTest::newRow("other thread") << 500 << true;
    }
    void quickOrOtherThreadShowsNothing() {
        QFETCH(int, delay);
        QFETCH(bool, onThread);
        QWidget window;
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        tbtest::TcpProxy proxy(db->address().port);
        QVERIFY(proxy.isValid());
        bool ok = false;
        QString error;
        bool shown = false;
        const auto request = [&] {
            tb::Connection c;
            if (!openThrough(c, proxy))
                return;
            proxy.setDelay(delay);
            ok = c.exec("SELECT 1");
            error = c.error();
        };
        if (onThread) {
            std::unique_ptr<QThread> thread(QThread::create(request));
            thread->start();
            while (!thread->wait(10)) {
                shown = shown || QGuiApplication::overrideCursor() ||
                        window.findChild<QLabel*>("serverWaitLine");
                QCoreApplication::processEvents();
            }
        } else {
            Watch watch(&window);
            watch.requesting = true;
            request();
            shown = !watch.painted.isEmpty() || QGuiApplication::overrideCursor();
        }
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(!shown);
        QVERIFY(!window.findChild<QLabel*>("serverWaitLine"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TstServerWait)
#include "tst_server_wait.moc"
