// The server goes away in the middle of a marks store (restarted, cable
// pulled, or the network goes silent without a word): the store says so and
// stores nothing of itself, the views stay
// open, and once the server is back the next action connects again and a
// retry stores the marks. The case runs on a server of its own, so that the
// other tests' server keeps running.
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>

#include "common/db/dataset.h"
#include "common/db/schema.h"
#include "common/db/serverwait.h"
#include "reader/logic/marksstore.h"
#include "support/fixture.h"
#include "support/tcpproxy.h"

namespace {

bool serverScript(const QString& verb, const QString& state) {
    QProcess p;
    p.start("bash", {QStringLiteral(SERVER_SCRIPT), verb, state});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("%s", (p.readAllStandardOutput() + p.readAllStandardError()).constData());
        return false;
    }
    return true;
}

int resultRows(tb::Connection& c) {
    tb::Statement st = c.prepare("SELECT count(*) FROM Results");
    if (st.next())
        return st.value(0).toInt();
    qWarning("%s", qPrintable(st.error().isEmpty() ? c.error() : st.error()));
    return -1;
}

}  // namespace

class TstServerOutage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString state;
    tbtest::TestServer server;
    tb::ServerAddress address;

private slots:
    void initTestCase() {
        state = dir.filePath("outage.state");
        QVERIFY(serverScript("start", state));
        qputenv("TB_PG_TEST_STATE", state.toUtf8());
        server = tbtest::testServer();
        QVERIFY2(server.isValid(), qPrintable(server.error));
        address = server.address;
        address.database = "outage";
        QVERIFY(tbtest::ServerDatabase::admin("CREATE DATABASE outage"));
        QString e;
        QVERIFY2(tb::createServerDatabase(address, server.password, &e), qPrintable(e));
    }
    void cleanupTestCase() { serverScript("stop", state); }

    void serverStoppedInTheMiddleOfAStore() {
        tb::Connection c;
        c.setServer(address, server.password);
        QVERIFY(c.open());
        QVERIFY(c.exec("INSERT INTO Users (id, Name, Pass) VALUES (7, 'Иванов', '')"));
        tb::Dataset users(&c), results(&c);
        users.setTable("Users");
        results.setTable("Results");
        results.setMaster(&users, "id", "id_name");
        QVERIFY(users.open());
        QVERIFY(results.open());
        QCOMPARE(results.recordCount(), 0);

        reader::MarksStore store(c);
        reader::Grading g{7, "2", 3, 100, 0};
        reader::GradingOutcome outcome;
        QString error;
        {
            // Half the grading written, then the server goes.
            tb::Transaction scope(c);
            QVERIFY(scope.isActive());
            QVERIFY(store.writeGrading(g, &outcome, &error));
            QVERIFY(serverScript("pause", state));
            QVERIFY(!scope.commit());
            // The Russian words first, libpq's own after them on the same
            // line.
            QVERIFY2(scope.error().startsWith(
                         QStringLiteral("Потеряно соединение с сервером базы данных %1:%2. "
                                        "Изменения не сохранены.")
                             .arg(address.host)
                             .arg(address.port)),
                     qPrintable(scope.error()));
            QVERIFY2(!scope.error().contains('\n') && !scope.error().contains('\t'),
                     qPrintable(scope.error()));
            QVERIFY(!scope.error().contains(server.password));
        }
        QVERIFY(!c.inTransaction());
        QVERIFY(c.connectionLost());
        // The window's views keep what they show.
        QVERIFY(users.isOpen());
        QCOMPARE(users.recordCount(), 1);
        QCOMPARE(users.fieldText("Name"), QStringLiteral("Иванов"));

        // While the server is down, each try says that it is down.
        QVERIFY(!store.store(g, &outcome, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Сервер базы данных %1:%2 недоступен.")
                                      .arg(address.host)
                                      .arg(address.port)),
                 qPrintable(error));
        QVERIFY2(!error.contains('\n') && !error.contains('\t'), qPrintable(error));

        // Back: nothing of the broken store is there; the retry stores it all.
        QVERIFY(serverScript("resume", state));
        QCOMPARE(resultRows(c), 0);
        QVERIFY2(store.store(g, &outcome, &error), qPrintable(error));
        QVERIFY(outcome.markSet);
        QVERIFY(!c.connectionLost());
        QVERIFY(results.refresh());
        QCOMPARE(results.recordCount(), 1);
        QCOMPARE(results.fieldText("Tur3"), QString("5"));
        QCOMPARE(results.fieldText("Itog"), QString("5"));
    }

    // The network goes silent in the middle of a grading: nothing answers,
    // nothing closes. The store gives up in about ten seconds with the
    // reason in Russian, the window was told that it waits, nothing is
    // stored, and once the network speaks again the retry stores the
    // grading once.
    void silentNetworkIsFoundInSeconds() {
        tbtest::TcpProxy proxy(address.port);
        QVERIFY(proxy.isValid());
        tb::ServerAddress through = address;
        through.port = proxy.port();
        tb::Connection c;
        c.setServer(through, server.password);
        QVERIFY2(c.open(), qPrintable(c.error()));
        QVERIFY(c.exec("DELETE FROM Results"));
        QVERIFY(c.exec("DELETE FROM Users"));
        QVERIFY(c.exec("INSERT INTO Users (id, Name, Pass) VALUES (8, 'Петров', '')"));
        QStringList waits;
        tb::setServerWaitHandler([&waits](tb::ServerWait moment) {
            const char* word = moment == tb::ServerWait::Begins   ? "on"
                               : moment == tb::ServerWait::GoesOn ? "tick"
                                                                  : "off";
            if (waits.isEmpty() || waits.last() != word)
                waits << word;
        });
        reader::MarksStore store(c);
        const reader::Grading g{8, "1", 2, 100, 0};
        reader::GradingOutcome outcome;
        QString error;
        proxy.setSilent(true);
        QElapsedTimer t;
        t.start();
        QVERIFY(!store.store(g, &outcome, &error));
        const qint64 ms = t.elapsed();
        tb::setServerWaitHandler({});
        QVERIFY2(ms >= tb::kServerSilenceMs && ms < 20000, qPrintable(QString::number(ms)));
        QVERIFY2(error.startsWith(QStringLiteral("Сервер базы данных %1:%2 не отвечает")
                                      .arg(through.host)
                                      .arg(through.port)),
                 qPrintable(error));
        // Cut inside the grading's transaction, before its commit.
        QVERIFY2(error.contains(QStringLiteral("Изменения не сохранены.")), qPrintable(error));
        QVERIFY2(!error.contains('\n'), qPrintable(error));
        QCOMPARE(waits, QStringList({"on", "tick", "off"}));
        QVERIFY(c.connectionLost());

        proxy.setSilent(false);
        QCOMPARE(resultRows(c), 0);
        QVERIFY2(store.store(g, &outcome, &error), qPrintable(error));
        QCOMPARE(resultRows(c), 1);
    }

    // A change typed into a view while the server is away: the post says
    // so, the row stays in editing with what was typed, and posting again
    // once the server is back stores it.
    void postWhileTheServerIsAwayCanBeRepeated() {
        tb::Connection c;
        c.setServer(address, server.password);
        QVERIFY2(c.open(), qPrintable(c.error()));
        tb::Dataset glava(&c);
        glava.setTable("Glava");
        QVERIFY(glava.open());
        const int before = glava.recordCount();
        QVERIFY(serverScript("pause", state));
        QVERIFY(glava.append());
        QVERIFY(glava.setFieldText("Nazvanie", "Новая глава"));
        QVERIFY(!glava.post());
        QVERIFY2(glava.error().contains("недоступен") || glava.error().contains("Потеряно"),
                 qPrintable(glava.error()));
        QVERIFY(glava.isEditing());
        QCOMPARE(glava.fieldText("Nazvanie"), QStringLiteral("Новая глава"));
        QVERIFY(serverScript("resume", state));
        QVERIFY2(glava.post(), qPrintable(glava.error()));
        QVERIFY(glava.refresh());
        QCOMPARE(glava.recordCount(), before + 1);
    }
};

QTEST_GUILESS_MAIN(TstServerOutage)
#include "tst_server_outage.moc"
