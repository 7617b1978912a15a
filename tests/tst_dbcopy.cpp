// Moving a textbook between a file and a school's server with textbook-db
// copy: the demo course there and back gives the same rows; a target with
// rows is refused unless told to replace it; a copy that does not match its
// source (a target that changes what it stores) leaves the target as it was.
#include <QtTest>

#include <QJsonDocument>
#include <QProcess>

#include "common/course/courseloader.h"
#include "common/db/dbcopy.h"
#include "common/db/schema.h"
#include "support/fixture.h"

namespace {

// Every copied table's row count and digest, by table.
QMap<QString, QPair<qint64, QByteArray>> digests(tb::Connection& c) {
    QMap<QString, QPair<qint64, QByteArray>> out;
    for (const QString& table : tb::copiedTables()) {
        tb::TableDigest d;
        QString error;
        if (!tb::tableDigest(c, table, &d, &error)) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        out.insert(table, {d.rows, d.sha256});
    }
    return out;
}

// Every row of a table as text, in the order of its row key, with the
// column names in front: to show a difference, should there be one.
QStringList rowsOf(tb::Connection& c, const QString& table) {
    QStringList names;
    QVector<bool> isInteger;
    if (!c.tableColumns(table, &names, &isInteger))
        return {QStringLiteral("<no table>")};
    QStringList quoted;
    for (const QString& n : names)
        quoted << c.quoteIdent(n);
    tb::Statement st = c.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                     .arg(quoted.join(", "), c.quoteIdent(table)));
    QStringList rows{names.join('|')};
    while (st.next()) {
        QStringList r;
        for (int i = 0; i < names.size(); ++i) {
            const QVariant v = st.value(i);
            r << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        }
        rows << r.join('|');
    }
    return rows;
}

}  // namespace

class TstDbCopy : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    tbtest::TestServer server;

    // textbook-db with the server's password in its environment, never on
    // its command line; started by the command `wrapper` when one is given.
    int tool(const QStringList& args, QString* output = nullptr, const QStringList& wrapper = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEXTBOOK_DB_KEY", server.password);
        env.insert("TEXTBOOK_DB_FILE_KEY", "vyrel");
        p.setProcessEnvironment(env);
        if (wrapper.isEmpty())
            p.start(QStringLiteral(TEXTBOOK_DB), args);
        else
            p.start(wrapper[0], wrapper.mid(1) + QStringList{QStringLiteral(TEXTBOOK_DB)} + args);
        if (!p.waitForFinished(120000))
            return -1;
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }
    QString url(const tb::ServerAddress& a) { return a.toUrl() + "?sslmode=disable"; }

    std::unique_ptr<tb::Connection> demoFile(const QString& path) {
        QString error;
        if (!tb::createDatabase(path, "vyrel", &error))
            return nullptr;
        auto c = std::make_unique<tb::Connection>();
        c->setDatabase(path, "vyrel");
        QFile json(QStringLiteral(DEMO_DIR) + "/course.json");
        if (!c->open() || !json.open(QIODevice::ReadOnly) ||
            !tb::loadCourse(*c, QJsonDocument::fromJson(json.readAll()).object(), &error))
            return nullptr;
        // The attempt log travels too.
        if (!c->exec("INSERT INTO Attempts (id, id_name, Name, Taken, Kind, Mark) VALUES "
                     "(1, 1, 'Иванов', '2026-12-01 10:00:00', 'final', NULL)") ||
            !c->exec("INSERT INTO AttemptAnswers (id_attempt, Pos, id_test, Given, Otvet) "
                     "VALUES (1, 1, 5, NULL, 'а')"))
            return nullptr;
        return c;
    }

private slots:
    void initTestCase() {
        server = tbtest::testServer();
        QVERIFY2(server.isValid(), qPrintable(server.error));
    }

    void thereAndBackGivesTheSameRows() {
        const QString a = dir.filePath("there.mdb"), b = dir.filePath("back.mdb");
        auto src = demoFile(a);
        QVERIFY(src);
        tbtest::ServerDatabase db(false);  // an empty database, as a school makes it
        QVERIFY(db.isValid());
        QString out;
        QCOMPARE(tool({"copy", a, url(db.address())}, &out), 0);
        QVERIFY2(!out.contains(server.password), qPrintable(out));
        QCOMPARE(tool({"copy", url(db.address()), b}, &out), 0);

        tb::Connection onServer, back;
        onServer.setServer(db.address(), server.password);
        back.setDatabase(b, "vyrel");
        QVERIFY(onServer.open());
        QVERIFY(back.open());
        const auto expected = digests(*src);
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected.value("Test").first > 0);
        QVERIFY(expected.value("Users").first > 0);
        QCOMPARE(digests(onServer), expected);
        QCOMPARE(digests(back), expected);
        for (const QString& table : tb::copiedTables())
            QCOMPARE(rowsOf(back, table), rowsOf(*src, table));
        // Passwords as stored: the same hash, still accepted.
        QCOMPARE(rowsOf(onServer, "Users"), rowsOf(*src, "Users"));

        // The server's keys go on after the copied ones.
        QVERIFY(onServer.exec("INSERT INTO Users (Name, Pass) VALUES ('Новый', '')"));
        tb::Statement st = onServer.prepare("SELECT max(id), count(*) FROM Users");
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toLongLong(), expected.value("Users").first + 1);
    }

    // A textbook made before the attempt log copies as it is: its seven
    // tables; a target's own attempts (of the textbook it held) go. A
    // textbook with the log is not copied onto one that could not keep it.
    void copyWithoutTheAttemptLog() {
        const QString old = dir.filePath("old-nolog.mdb"), fresh = dir.filePath("fresh.mdb"),
                      full = dir.filePath("full-log.mdb");
        {
            auto src = demoFile(old);
            QVERIFY(src);
            for (const char* table : {"AttemptAnswers", "Attempts", "SchemaVersion"})
                QVERIFY(src->exec(QStringLiteral("DROP TABLE \"%1\"").arg(table)));
        }
        QVERIFY(demoFile(full));
        QString out;
        QCOMPARE(tool({"copy", old, fresh}, &out), 0);
        QCOMPARE(tool({"copy", "--replace", old, full}, &out), 0);
        tb::Connection src, a, b;
        src.setDatabase(old, "vyrel");
        a.setDatabase(fresh, "vyrel");
        b.setDatabase(full, "vyrel");
        QVERIFY(src.open() && a.open() && b.open());
        QVERIFY(!tb::hasAttemptLog(src));
        for (const QString& table : tb::textbookTables()) {
            QCOMPARE(rowsOf(a, table), rowsOf(src, table));
            QCOMPARE(rowsOf(b, table), rowsOf(src, table));
        }
        for (tb::Connection* target : {&a, &b}) {
            tb::Statement st = target->prepare("SELECT COUNT(*) FROM \"Attempts\"");
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toLongLong(), 0);
        }
        a.close();
        src.close();

        // The other way round the log would be lost: refused, nothing changed.
        QFile::remove(fresh);
        QVERIFY(QFile::copy(old, fresh));
        QCOMPARE(tool({"copy", "--replace", full, fresh}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("нет журнала попыток")), qPrintable(out));
        QVERIFY(a.open());
        QVERIFY(!tb::hasAttemptLog(a));
    }

    void targetWithRowsRefusedUnlessReplaced_data() {
        QTest::addColumn<bool>("serverTarget");
        QTest::newRow("server") << true;
        QTest::newRow("file") << false;
    }
    void targetWithRowsRefusedUnlessReplaced() {
        QFETCH(bool, serverTarget);
        const QString a = dir.filePath(QStringLiteral("src%1.mdb").arg(serverTarget));
        auto src = demoFile(a);
        QVERIFY(src);
        tbtest::ServerDatabase db;
        QVERIFY(db.isValid());
        const QString file = dir.filePath(QStringLiteral("dst%1.mdb").arg(serverTarget));
        QString e;
        QVERIFY(tb::createDatabase(file, "vyrel", &e));
        auto target = std::make_unique<tb::Connection>();
        if (serverTarget)
            target->setServer(db.address(), server.password);
        else
            target->setDatabase(file, "vyrel");
        QVERIFY(target->open());
        QVERIFY(target->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (9, 'своя')"));
        const auto before = digests(*target);
        const QString where = serverTarget ? url(db.address()) : file;

        QString out;
        QCOMPARE(tool({"copy", a, where}, &out), 1);
        QVERIFY2(out.contains("уже есть данные") && out.contains("--replace"), qPrintable(out));
        QCOMPARE(digests(*target), before);

        QCOMPARE(tool({"copy", "--replace", a, where}, &out), 0);
        QCOMPARE(digests(*target), digests(*src));
    }

    // A target that stores something else than it was given: the check
    // finds it and nothing of the copy stays.
    void copyThatDoesNotMatchLeavesTargetAsItWas() {
        const QString a = dir.filePath("mismatch.mdb");
        auto src = demoFile(a);
        QVERIFY(src);
        tbtest::ServerDatabase db;
        QVERIFY(db.isValid());
        tb::Connection target;
        target.setServer(db.address(), server.password);
        QVERIFY(target.open());
        QVERIFY(
            target.exec("CREATE FUNCTION shout() RETURNS trigger LANGUAGE plpgsql AS "
                        "'BEGIN NEW.\"Name\" := upper(NEW.\"Name\"); RETURN NEW; END'"));
        QVERIFY(
            target.exec("CREATE TRIGGER shout BEFORE INSERT ON Users FOR EACH ROW "
                        "EXECUTE FUNCTION shout()"));
        const auto before = digests(target);
        QString error;
        QVERIFY(!tb::copyDatabase(*src, target, false, &error));
        QVERIFY2(error.contains("Users") && error.contains("отличаются"), qPrintable(error));
        QCOMPARE(digests(target), before);
        QVERIFY(!target.inTransaction());
    }

    // A copy with rows the source does not have says how many of each.
    void copyWithOtherRowCountSaysSo() {
        auto src = demoFile(dir.filePath("count-src.mdb"));
        QVERIFY(src);
        const QString b = dir.filePath("count-dst.mdb");
        QString error;
        QVERIFY2(tb::createDatabase(b, "vyrel", &error), qPrintable(error));
        tb::Connection target;
        target.setDatabase(b, "vyrel");
        QVERIFY(target.open());
        QVERIFY(
            target.exec("CREATE TRIGGER twice AFTER INSERT ON Users WHEN NEW.Name NOT LIKE "
                        "'копия %' BEGIN INSERT INTO Users (id, Name, Pass) VALUES (NEW.id + "
                        "1000000, 'копия ' || NEW.Name, NEW.Pass); END"));
        tb::Statement users = src->prepare("SELECT count(*) FROM Users");
        QVERIFY(users.next());
        const int n = users.value(0).toInt();
        QVERIFY(!tb::copyDatabase(*src, target, false, &error));
        QVERIFY2(error.contains("Users") &&
                     error.contains(
                         QStringLiteral("строк в копии: %1, в источнике: %2").arg(2 * n).arg(n)),
                 qPrintable(error));
        tb::Statement left = target.prepare("SELECT count(*) FROM Users");
        QVERIFY(left.next());
        QCOMPARE(left.value(0).toInt(), 0);
    }

    void badTargetsRefused_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("password in the address") << "postgresql://textbook:secret@127.0.0.1/x"
                                                 << "Пароль в адресе сервера не принимается" << 2;
        QTest::newRow("no such database") << "server:tb_no_such_db"
                                          << "нет базы данных «tb_no_such_db»" << 1;
        QTest::newRow("a database of something else") << "server:foreign"
                                                      << "нет таблиц Adm" << 1;
        QTest::newRow("a file that is not a textbook") << "file:foreign"
                                                       << "not a database" << 1;
        QTest::newRow("the source itself") << "file:self"
                                           << "одна и та же база данных" << 2;
        QTest::newRow("the source through a link") << "file:link"
                                                   << "одна и та же база данных" << 2;
    }
    void badTargetsRefused() {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(int, exitCode);
        const QString a = dir.filePath("bad-src.mdb");
        if (!QFile::exists(a))
            QVERIFY(demoFile(a));
        std::unique_ptr<tbtest::ServerDatabase> db;
        QString where = target;
        tb::ServerAddress address = server.address;
        if (target == "server:tb_no_such_db") {
            address.database = "tb_no_such_db";
            where = url(address);
        } else if (target == "server:foreign") {
            db = std::make_unique<tbtest::ServerDatabase>(false);
            QVERIFY(db->isValid());
            tb::Connection raw;
            raw.setServer(db->address(), server.password);
            // Not a textbook: one table of its own, which the copy must not
            // touch or add to.
            QString e;
            QVERIFY(tb::createServerDatabase(db->address(), server.password, &e));
            QVERIFY(raw.open());
            QVERIFY(raw.exec("DROP TABLE Adm"));
            where = url(db->address());
        } else if (target == "file:foreign") {
            where = dir.filePath("foreign.mdb");
            QFile f(where);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (target == "file:self") {
            where = a;
        } else if (target == "file:link") {
            where = dir.filePath("link.mdb");
            QFile::remove(where);
            QVERIFY(QFile::link(a, where));
        }
        QString out;
        QCOMPARE(tool({"copy", a, where}, &out), exitCode);
        QVERIFY2(out.contains(expected), qPrintable(out));
        QVERIFY(!out.contains(server.password));
        QVERIFY(!out.contains("secret"));
        if (target == "server:foreign") {
            tb::Connection raw;
            raw.setServer(db->address(), server.password);
            QVERIFY(!raw.open());  // still without Adm, nothing added
            QVERIFY(raw.error().contains("нет таблиц Adm"));
        }
        if (target == "file:foreign")
            QCOMPARE(QFileInfo(where).size(), 4096);
    }

    // libpq is loaded only when a server is named: on a PC without it the
    // tool (like the programs) still starts and works on files, and a server
    // is refused in Russian. The library is hidden in a mount namespace of
    // the tool's own, where this machine allows one.
    void withoutLibpqFilesWorkAndAServerIsRefused() {
        QString libpq;
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/libpq.so"))
                libpq = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        QVERIFY2(!libpq.isEmpty(), "this test links libpq for its server");
        if (QProcess::execute("unshare", {"-m", "mount", "--bind", "/dev/null", libpq}) != 0)
            QSKIP("no private mount namespace here to hide libpq in");
        const QStringList hidden = {
            "unshare", "-m", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$@\"", libpq};
        QString out;
        const QString file = dir.filePath("without-libpq.mdb");
        QCOMPARE(tool({"create", file}, &out, hidden), 0);
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(out));
        tbtest::ServerDatabase db(false);
        QVERIFY(db.isValid());
        QCOMPARE(tool({"create", url(db.address())}, &out, hidden), 1);
        QVERIFY2(out.contains("Не удалось загрузить библиотеку PostgreSQL libpq.so.5"),
                 qPrintable(out));
        QVERIFY(!out.contains(server.password));
        // Nothing was made on the server.
        tb::Connection raw;
        raw.setServer(db.address(), server.password);
        QVERIFY(!raw.open());
        QVERIFY2(raw.error().contains("нет таблиц"), qPrintable(raw.error()));
    }
};

QTEST_GUILESS_MAIN(TstDbCopy)
#include "tst_dbcopy.moc"
