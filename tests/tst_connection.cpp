#include <QtTest>

#include <QCryptographicHash>
#include <QProcess>
#include <QTcpServer>

#include <optional>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "common/db/cipherkey.h"
#include "common/db/dataset.h"
#include "common/db/schema.h"
#include "common/db/serverwait.h"
#include "support/fixture.h"

namespace {

// A file that cannot be read gives an empty result. For the missing file in badFiles both hashes
// are therefore empty and equal, and the check that it still does not exist does the work.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The second process of the concurrency case: appends rows through a
// dataset, as the programs do, and reports any failure.
int runWriter(const QString& path, const QString& tag, int rows) {
    // Runs in the child process, where QtTest's checks are not in use, so failures are told by
    // exit code: 2 for the connection, 3 for the table, 4 for a row. The parent shows what was
    // written to stderr.
    auto conn = tbtest::connectionTo(path, "vyrel");
    tb::Connection& c = *conn;
    if (!c.open()) {
        fprintf(stderr, "open: %s\n", qPrintable(c.error()));
        return 2;
    }
    tb::Dataset users(&c);
    users.setTable("Users");
    if (!users.open())
        return 3;
    for (int i = 0; i < rows; ++i) {
        // Names are the tag and the row number, such as a-0 or b-149, so no two rows of the two
        // writers are alike. A post that fails ends the run at once, even if the cause was only a
        // lock.
        if (!users.append() || !users.setFieldText("Name", QString("%1-%2").arg(tag).arg(i)) ||
            !users.post()) {
            fprintf(stderr, "row %d: %s\n", i, qPrintable(users.error()));
            return 4;
        }
    }
    return 0;
}

// The process's open descriptors, and which of them lead to path.
int openDescriptors() {
    // Useful only for comparing two moments, since the number includes whatever the process holds
    // open anyway.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .size();
}

int descriptorsOn(const QString& path) {
    // The links under /proc lead to real paths, so a temporary folder reached through a symbolic
    // link has to be resolved first. The file must exist, as the canonical path is empty
    // otherwise.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted)
            ++n;
    }
    return n;
}

// Takes the attempt log out of a textbook database, as the builds before it
// made them: the seven tables only.
bool dropAttemptLog(tbtest::ProgramFolder& f) {
    return f.exec("DROP TABLE \"AttemptAnswers\"") && f.exec("DROP TABLE \"Attempts\"") &&
           f.exec("DROP TABLE \"SchemaVersion\"");
}

// The tables of a database among the textbook's and the attempt log's,
// through a connection of its own.
QStringList tablesOf(const tbtest::ProgramFolder& f) {
    auto c = f.connection();
    if (!c->open())
        return {c->error()};
    QStringList found;
    for (const QString& t : tb::textbookTables() + tb::attemptLogTables()) {
        QStringList names;
        QVector<bool> isInteger;
        if (c->tableColumns(t, &names, &isInteger))
            found << t;
    }
    return found;
}

// Makes a textbook database and replaces one of its tables.
bool makeWithTable(const QString& path, const QString& table, const QString& createSql) {
    // Gives true only if each step worked. The database is made complete and opened while it is
    // still valid; the table is replaced after that, and the file is closed so that callers can
    // hash it in its final state.
    QString e;
    if (!tb::createDatabase(path, "vyrel", &e))
        return false;
    tb::Connection raw;
    raw.setDatabase(path, "vyrel");
    return raw.open() && raw.exec("DROP TABLE " + table) && raw.exec(createSql) && raw.close();
}

}  // namespace

class TstConnection : public QObject {
    Q_OBJECT
private slots:
    void badFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // The same refusal is expected either way, so each case below becomes two rows, ten in
        // all.
        QTest::addColumn<bool>("early");  // the file is also opened ahead (EarlyOpen)
        const std::pair<const char*, std::pair<QString, QString>> cases[] = {
            {"no such file", {"missing", "не найден"}},
            {"zero bytes", {"empty", "пуст"}},
            {"text file", {"text", "зашифрован другим паролем или не является базой данных"}},
            {"other password",
             {"otherkey", "зашифрован другим паролем или не является базой данных"}},
            {"without the tables", {"foreign", "нет таблиц"}},
        };
        for (const auto& [name, c] : cases) {
            QTest::newRow(name) << c.first << c.second << false;
            QTest::addRow("%s, opened ahead", name) << c.first << c.second << true;
        }
    }
    // Five kinds of unusable file, each refused with its own words, without a connect signal and
    // without a change on disk.
    void badFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(bool, early);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tivalo.mdb");
        // Opening for writing is enough to create the file; nothing is written, so it keeps a
        // length of zero.
        if (kind == "empty") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A full 4096 bytes, so that the refusal is for what the file holds and not for being
            // too short.
            f.write(QByteArray(4096, 'x'));
        } else if (kind == "otherkey") {
            QString e;
            QVERIFY(tb::createDatabase(path, "another", &e));
        } else if (kind == "foreign") {
            // The right password and a real database, but one table is gone and a strange one is
            // there. The raw connection can open it because the table is dropped afterwards.
            QString e;
            QVERIFY(tb::createDatabase(path, "vyrel", &e));
            tb::Connection raw;
            raw.setDatabase(path, "vyrel");
            QVERIFY(raw.open());
            QVERIFY(raw.exec("DROP TABLE Adm"));
            QVERIFY(raw.exec("CREATE TABLE Other (x)"));
        }
        // Existence, hash and time are taken last before the open, after the steps that build the
        // file.
        const bool existed = QFile::exists(path);
        const QByteArray before = digest(path);
        const QDateTime mtime = QFileInfo(path).lastModified();

        tb::Connection c;
        c.setDatabase(path, "vyrel");
        // The early handle gets the same path and password as the connection, so it does apply to
        // this open and must not turn a refusal into a success or change its message.
        if (early)
            c.setEarlyOpen(std::make_unique<tb::EarlyOpen>(path, "vyrel"));
        // The spy has to be connected before open(), or a signal sent during it would be missed.
        QSignalSpy connected(&c, &tb::Connection::afterConnect);
        QVERIFY(!c.open());
        QVERIFY(!c.isOpen());
        QCOMPARE(connected.count(), 0);
        QVERIFY2(c.error().contains(expected), qPrintable(c.error()));
        // Nothing was created or changed.
        QCOMPARE(QFile::exists(path), existed);
        QCOMPARE(digest(path), before);
        // The time is compared as well as the hash, because rewriting the same bytes would leave
        // the hash equal. A missing file has no time to compare.
        if (existed)
            QCOMPARE(QFileInfo(path).lastModified(), mtime);
        // A journal left beside the file would show that a write had been started.
        QVERIFY(!QFile::exists(path + "-journal"));
    }

    // Each of the seven tables must hold its fields; a missing one is named.
    void malformedTables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("createSql");
        // The error must name the table and this field. An empty value turns the row round: the
        // file has to open.
        QTest::addColumn<QString>("missingField");  // empty: the file opens
        QTest::newRow("Test without id")
            << "Test"
            << "CREATE TABLE Test (NomerGlavy INTEGER, Uroven INTEGER, Variant INTEGER, "
               "Nomer INTEGER, Otvet TEXT)"
            << "id";
        QTest::newRow("Test without Otvet")
            << "Test"
            << "CREATE TABLE Test (id INTEGER PRIMARY KEY, NomerGlavy INTEGER, Uroven INTEGER, "
               "Variant INTEGER, Nomer INTEGER)"
            << "Otvet";
        QTest::newRow("Adm without admpass") << "Adm"
                                             << "CREATE TABLE Adm (pass TEXT)"
                                             << "admpass";
        QTest::newRow("Users without Pass")
            << "Users"
            << "CREATE TABLE Users (id INTEGER PRIMARY KEY, Name TEXT)"
            << "Pass";
        QTest::newRow("Results without Itog")
            << "Results"
            << "CREATE TABLE Results (id_name INTEGER, NomerGlavy INTEGER, Tur1 INTEGER, "
               "Tur2 INTEGER, Tur3 INTEGER)"
            << "Itog";
        QTest::newRow("Glava without Nazvanie") << "Glava"
                                                << "CREATE TABLE Glava (Nomer INTEGER)"
                                                << "Nazvanie";
        QTest::newRow("Tema without File")
            << "Tema"
            << "CREATE TABLE Tema (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT)"
            << "File";
        QTest::newRow("Zadacha without NomerGlavy")
            << "Zadacha"
            << "CREATE TABLE Zadacha (Nomer INTEGER, Nazvanie TEXT, File TEXT)"
            << "NomerGlavy";
        // SQLite treats column names without regard to case, so ID and nomerglavy must count as
        // the fields id and NomerGlavy.
        QTest::newRow("names in other letter case")
            << "Test"
            << "CREATE TABLE test (ID INTEGER PRIMARY KEY, nomerglavy INTEGER, UROVEN INTEGER, "
               "variant INTEGER, NOMER INTEGER, otvet TEXT)"
            << "";
    }
    // Swaps one table of a good database for a variant and opens the file. Apart from that table
    // the file is complete, so the message can only come from it.
    void malformedTables() {
        QFETCH(QString, table);
        QFETCH(QString, createSql);
        QFETCH(QString, missingField);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tivalo.mdb");
        QVERIFY(makeWithTable(path, table, createSql));
        const QByteArray before = digest(path);

        tb::Connection c;
        c.setDatabase(path, "vyrel");
        QSignalSpy connected(&c, &tb::Connection::afterConnect);
        // The row with a usable table ends here; the checks further down are for refusals.
        if (missingField.isEmpty()) {
            QVERIFY2(c.open(), qPrintable(c.error()));
            return;
        }
        QVERIFY(!c.open());
        QVERIFY(!c.isOpen());
        QCOMPARE(connected.count(), 0);
        // For the first row this gives "в таблице Test нет поля id".
        const QString expected = QString("в таблице %1 нет поля %2").arg(table, missingField);
        QVERIFY2(c.error().contains(expected), qPrintable(c.error()));
        QCOMPARE(digest(path), before);
    }

    // A refused file is closed again: twenty refusals leave no descriptor
    // behind, on the file or anywhere else.
    void refusedOpensLeaveNoFileOpen_data() {
        // The kinds fail at different depths, from a file of one byte to a readable database that
        // lacks one field, because each way out of open() has to release the file.
        QTest::addColumn<QString>("kind");
        QTest::newRow("one byte") << "byte";
        QTest::newRow("text file") << "text";
        QTest::newRow("other password") << "otherkey";
        QTest::newRow("without the tables") << "foreign";
        QTest::newRow("table without a field") << "field";
    }
    void refusedOpensLeaveNoFileOpen() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tivalo.mdb");
        QString e;
        if (kind == "byte" || kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == "byte" ? QByteArray("x") : QByteArray(4096, 'x'));
        } else if (kind == "otherkey") {
            QVERIFY(tb::createDatabase(path, "another", &e));
        } else if (kind == "foreign") {
            QVERIFY(tb::createDatabase(path, "vyrel", &e));
            tb::Connection raw;
            raw.setDatabase(path, "vyrel");
            QVERIFY(raw.open());
            QVERIFY(raw.exec("DROP TABLE Adm"));
            QVERIFY(raw.close());
        } else {
            QVERIFY(makeWithTable(path, "Adm", "CREATE TABLE Adm (pass TEXT)"));
        }
        // Confirms that building the file left nothing open, so that descriptors found later come
        // from the refused opens.
        QCOMPARE(descriptorsOn(path), 0);
        const int before = openDescriptors();
        // The connection still exists when its descriptors are counted, so it is the refusal
        // itself that must close the file, not the destructor.
        for (int i = 0; i < 20; ++i) {
            tb::Connection c;
            c.setDatabase(path, "vyrel");
            QVERIFY(!c.open());
            QCOMPARE(descriptorsOn(path), 0);
        }
        // The total also catches descriptors on other files or folders. A leak of one per open
        // would make it larger by twenty.
        QCOMPARE(openDescriptors(), before);
    }

    // A file opened ahead is taken over only by an open of that file with
    // that key: a connection given another key must still be refused, and
    // one given another file opens that file.
    void earlyOpenServesOnlyItsFileAndKey() {
        if (tbtest::onServer())
            QSKIP("a file is opened ahead, a server never");
        // The two databases hold different names, so the first name read tells which file the
        // connection really has.
        tbtest::ProgramFolder a, b;
        QVERIFY(a.exec("INSERT INTO Users (Name) VALUES ('из A')"));
        QVERIFY(b.exec("INSERT INTO Users (Name) VALUES ('из B')"));
        const auto firstName = [](tb::Connection& c) {
            tb::Statement st = c.prepare("SELECT Name FROM Users");
            return st.next() ? st.value(0).toString() : QString();
        };

        // First case, path and password both match: the early handle may be taken over, and has to
        // read and write like one the connection opened itself.
        tb::Connection same;
        same.setDatabase(a.dbPath(), a.key());
        same.setEarlyOpen(std::make_unique<tb::EarlyOpen>(a.dbPath(), a.key()));
        QVERIFY2(same.open(), qPrintable(same.error()));
        QCOMPARE(firstName(same), QString("из A"));
        // Shows that the handle opened ahead can also write.
        QVERIFY(same.exec("INSERT INTO Users (Name) VALUES ('ещё')"));
        // Opening again works without the early handle, which was used up.
        QVERIFY(same.open());
        // The new row comes second, so the first name is unchanged if the same file was opened
        // again.
        QCOMPARE(firstName(same), QString("из A"));
        QVERIFY(same.close());

        // Second case, right file but wrong password. Were the early handle used here, the open
        // would succeed with a password that does not fit.
        tb::Connection otherKey;
        otherKey.setDatabase(a.dbPath(), "не тот");
        otherKey.setEarlyOpen(std::make_unique<tb::EarlyOpen>(a.dbPath(), a.key()));
        QVERIFY(!otherKey.open());
        QVERIFY2(otherKey.error().contains("not a database"), qPrintable(otherKey.error()));

        // Third case: the early handle is good but belongs to the other file. The open succeeds,
        // and the name read must come from B.
        tb::Connection otherFile;
        otherFile.setDatabase(b.dbPath(), b.key());
        otherFile.setEarlyOpen(std::make_unique<tb::EarlyOpen>(a.dbPath(), a.key()));
        QVERIFY(otherFile.open());
        QCOMPARE(firstName(otherFile), QString("из B"));
        QVERIFY(otherFile.close());
        // No handle is left on either file.
        QCOMPARE(descriptorsOn(a.dbPath()), 0);
        QCOMPARE(descriptorsOn(b.dbPath()), 0);

        // Opened ahead and never taken: closed when it goes.
        { tb::EarlyOpen unused(a.dbPath(), a.key()); }
        // The early handle lived only in the braces above, so its destructor has had to close the
        // file by now.
        QCOMPARE(descriptorsOn(a.dbPath()), 0);
    }

    // The raw key derived for a file is the one SQLCipher derives from the
    // password itself: SQLCipher reads the file with it, and refuses the raw
    // key of any other password.
    void derivedKeyIsTheFilesOwn_data() {
        // Passwords become keys as UTF-8 bytes, and the blanks at both ends of the second one must
        // be kept. The last has 70 letters of two bytes each, 140 bytes in all.
        QTest::addColumn<QString>("password");
        QTest::newRow("the programs' own") << "vyrel";
        QTest::newRow("Cyrillic, with blanks") << " Пароль учителя ё ";
        // Longer than a SHA-1 block: HMAC hashes such a key first.
        QTest::newRow("longer than 64 bytes") << QString(70, QChar(0x0436));
    }
    void derivedKeyIsTheFilesOwn() {
        if (tbtest::onServer())
            QSKIP("a server has no file key");
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tivalo.mdb");
        QString e;
        QVERIFY(tb::createDatabase(path, password, &e));
        // Opens the file with SQLite directly, so the key is judged by SQLCipher and not by the
        // code under test. It returns the result code, because a wrong key has to be told apart
        // from other failures.
        const auto readsWith = [&path](const QByteArray& key) {
            sqlite3* db = nullptr;
            int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                                     nullptr);
            // sqlite3_key accepts a wrong key without complaint; it shows at the first read, hence
            // the query that follows.
            if (rc == SQLITE_OK)
                rc = sqlite3_key(db, key.constData(), key.size());
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(db, "SELECT count(*) FROM Users", nullptr, nullptr, nullptr);
            // Closed whatever happened before, as a failed open can still leave a handle to
            // release.
            sqlite3_close(db);
            return rc;
        };
        const QByteArray key = tb::engine::derivedFileKey(path, password.toUtf8());
        // In this form SQLCipher takes the text as the finished key and does not derive one from
        // it again.
        QVERIFY(key.startsWith("x'") && key.endsWith("'"));
        QCOMPARE(readsWith(key), SQLITE_OK);
        // The file is sound and only the key is wrong, so the answer must be SQLITE_NOTADB and not
        // an input or permission error.
        QCOMPARE(readsWith(tb::engine::derivedFileKey(path, "vyrel2")), SQLITE_NOTADB);
        // Another file has another salt, so another key.
        const QString other = dir.filePath("Other.mdb");
        QVERIFY(tb::createDatabase(other, password, &e));
        // The password is the same for both files, so the difference can come only from the salt
        // each file carries.
        QVERIFY(tb::engine::derivedFileKey(other, password.toUtf8()) != key);
        // A file shorter than the salt gets no key; the password is given.
        QFile shortFile(dir.filePath("short"));
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        // Six bytes, while SQLCipher keeps a salt of 16 bytes at the start of a file.
        shortFile.write("SQLite");
        shortFile.close();
        QVERIFY(tb::engine::derivedFileKey(shortFile.fileName(), "vyrel").isEmpty());
        // The connection opens the file with its password as before.
        tb::Connection c;
        c.setDatabase(path, password);
        QVERIFY2(c.open(), qPrintable(c.error()));
    }

    // The raw key remembered in the user's cache is only a hint: an entry
    // of another file, a broken one or none at all, the file opens with its
    // password all the same and the entry then holds the file's own key,
    // readable by the user alone and without the password in it; a wrong
    // password is refused as before and leaves no entry.
    void rememberedKeyIsOnlyAHint_data() {
        QTest::addColumn<QByteArray>("entry");  // what the cache holds first
        QTest::newRow("none") << QByteArray();
        QTest::newRow("the key of another file") << QByteArray("other");
        QTest::newRow("broken") << QByteArray("x'0123'");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("a well-formed wrong key") << QByteArray("x'" + QByteArray(64, 'a') + "'");
    }
    void rememberedKeyIsOnlyAHint() {
        if (tbtest::onServer())
            QSKIP("a server has no file key");
        QFETCH(QByteArray, entry);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tivalo.mdb");
        const QString password = QStringLiteral("пароль файла");
        QString e;
        QVERIFY(tb::createDatabase(path, password, &e));
        const QString cache = tb::engine::fileKeyCachePath(path, password.toUtf8());
        QVERIFY(!cache.isEmpty());
        QFile::remove(cache);
        if (entry == "other") {
            const QString other = dir.filePath("Other.mdb");
            QVERIFY(tb::createDatabase(other, password, &e));
            entry = tb::engine::derivedFileKey(other, password.toUtf8());
        }
        if (!entry.isNull()) {
            QVERIFY(QDir().mkpath(QFileInfo(cache).path()));
            QFile f(cache);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(entry);
        }
        tb::Connection c;
        c.setDatabase(path, password);
        QVERIFY2(c.open(), qPrintable(c.error()));
        QVERIFY(c.close());
        const QByteArray own = tb::engine::derivedFileKey(path, password.toUtf8());
        QCOMPARE(tb::engine::rememberedFileKey(path, password.toUtf8()), own);
        QFile f(cache);
        QCOMPARE(f.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        QCOMPARE(stored, own);
        QVERIFY(!stored.contains(password.toUtf8()));
        // The remembered key opens it again.
        QVERIFY2(c.open(), qPrintable(c.error()));
        QVERIFY(c.close());
        // A wrong password: refused, with SQLCipher's own words, no entry.
        const QString wrong = QStringLiteral("пароль файла2");
        QFile::remove(tb::engine::fileKeyCachePath(path, wrong.toUtf8()));
        tb::Connection w;
        w.setDatabase(path, wrong);
        QVERIFY(!w.open());
        QVERIFY2(w.error().contains(QStringLiteral("зашифрован другим паролем")),
                 qPrintable(w.error()));
        QVERIFY(!QFile::exists(tb::engine::fileKeyCachePath(path, wrong.toUtf8())));
        QVERIFY(tb::engine::fileKeyCachePath(path, wrong.toUtf8()) != cache);
        QFile::remove(cache);
    }

    // A statement still open when the connection closes must end in a plain error on both engines,
    // with the connection counted as closed.
    void closeReportsAStatementLeftOpen() {
        tbtest::ProgramFolder f;
        auto c = f.connection();
        QVERIFY(c->open());
        if (tbtest::onServer()) {
            // A server has no file to hold open: the close succeeds, and a
            // statement left over fails plainly instead of using the gone
            // connection.
            tb::Statement st = c->prepare("SELECT * FROM Users");
            // Checked before closing, so that the failure afterwards is due to the close and not
            // to a bad statement.
            QVERIFY(st.isValid());
            QVERIFY(c->close());
            QVERIFY(!c->isOpen());
            QVERIFY(!st.next());
            QVERIFY(!st.error().isEmpty());
            return;
        }
        {
            // The inner block ends the statement's life before the descriptors are counted below.
            tb::Statement st = c->prepare("SELECT * FROM Users");
            QVERIFY(st.isValid());
            // close() returns false and sets an error, yet the connection no longer counts as
            // open. The file itself is let go only when the statement is destroyed.
            QVERIFY(c->close() == false);
            QVERIFY(!c->error().isEmpty());
            QVERIFY(!c->isOpen());
        }
        // Finalising the statement released the file.
        QCOMPARE(descriptorsOn(f.dbPath()), 0);
    }

    // Statements the connection keeps prepared work as fresh ones: nothing
    // bound or read before is left over, a statement given back halfway
    // through its rows keeps no lock, the schema changed by another
    // connection is followed, and closing is not refused because of them.
    void keptStatementsBehaveAsFresh() {
        tbtest::ProgramFolder f;
        auto c = f.connection();
        QVERIFY(c->open());
        // Both inserts use the very same text, so the second can get the statement kept from the
        // first.
        const QString insert = QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?)");
        QVERIFY(c->exec(insert, {QStringLiteral("Анна"), QStringLiteral("1")}));
        // With one value for two places, a value left from the call before would store Борис with
        // the password 1. The NULL is checked when the row is read.
        QVERIFY(c->exec(insert, {QStringLiteral("Борис")}));  // Pass left unbound: NULL
        const QString read = QStringLiteral("SELECT Name, Pass FROM Users ORDER BY id");
        // The first round gives the statement back after one row; the second must start again at
        // Анна and not go on with Борис.
        for (int round = 0; round < 2; ++round) {
            tb::Statement st = c->prepare(read);
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toString(), QStringLiteral("Анна"));
            QCOMPARE(st.value(1).toString(), QStringLiteral("1"));
            if (round == 0)
                continue;  // given back after one row of two
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toString(), QStringLiteral("Борис"));
            QVERIFY(st.isNull(1));
            QVERIFY(!st.next());
        }
        {
            // Leaves the statement halfway once more, just before another connection writes. If it
            // still held a read lock, that write would be blocked.
            tb::Statement st = c->prepare(read);
            QVERIFY(st.next());  // left after the first row
        }
        auto other = f.connection();
        // A short wait of 300 ms, so a lock left behind shows as a quick failure of begin() or
        // commit().
        other->setBusyTimeout(300);
        QVERIFY(other->open());
        QVERIFY2(other->begin(), qPrintable(other->error()));
        QVERIFY2(other->exec(insert, {QStringLiteral("Вера"), QStringLiteral("3")}),
                 qPrintable(other->error()));
        QVERIFY2(other->commit(), qPrintable(other->error()));
        {
            tb::Statement st = c->prepare(QStringLiteral("SELECT COUNT(*) FROM Users"));
            QVERIFY(st.next());
            // Анна, Борис and Вера: the first connection sees the row that the second has
            // committed.
            QCOMPARE(st.value(0).toLongLong(), 3);
        }
        // The kept statement was prepared when Adm had one column. Another connection then makes
        // the table anew with two, and the same text must give both.
        if (!tbtest::onServer()) {
            const QString adm = QStringLiteral("SELECT * FROM Adm");
            {
                tb::Statement st = c->prepare(adm);
                QCOMPARE(st.columnCount(), 1);
                QVERIFY(st.exec());
            }
            // The statement on Adm has been given back by now; if it still held the table, this
            // DROP would fail.
            QVERIFY(other->exec(QStringLiteral("DROP TABLE Adm")));
            QVERIFY(other->exec(QStringLiteral("CREATE TABLE Adm (admpass TEXT, Hint TEXT)")));
            QVERIFY(other->exec(QStringLiteral("INSERT INTO Adm VALUES ('x', 'y')")));
            tb::Statement st = c->prepare(adm);
            QVERIFY2(st.next(), qPrintable(st.error()));
            QCOMPARE(st.columnCount(), 2);
            QCOMPARE(st.value(1).toString(), QStringLiteral("y"));
        }
        QVERIFY(other->close());
        // A statement that outlives its connection is finalised, not kept.
        std::optional<tb::Statement> late;
        {
            // The connection goes at the end of this block while the optional outside still holds
            // its statement.
            auto gone = f.connection();
            QVERIFY(gone->open());
            late.emplace(gone->prepare(read));
            QVERIFY(late->isValid());
        }
        // Destroying the statement now must neither reach for the lost connection nor try to hand
        // itself back to it.
        late.reset();
        // Statements kept for reuse are the connection's own and must not be reported as left
        // open, unlike the one in closeReportsAStatementLeftOpen.
        QVERIFY2(c->close(), qPrintable(c->error()));
        if (!tbtest::onServer())
            QCOMPARE(descriptorsOn(f.dbPath()), 0);
        // Opened again, the same texts are prepared on the new connection.
        QVERIFY(c->open());
        // The text was used before the close, so a statement kept from then would belong to a
        // handle that is gone.
        tb::Statement st = c->prepare(read);
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), QStringLiteral("Анна"));
    }

    // The plain case against which the refusals are measured: one connect signal, one close
    // signal, and exactly one descriptor on the file in between.
    void opensGoodFile() {
        tbtest::ProgramFolder f;
        auto c = f.connection();
        QSignalSpy connected(c.get(), &tb::Connection::afterConnect);
        QSignalSpy closed(c.get(), &tb::Connection::closed);
        QVERIFY(c->open());
        QCOMPARE(connected.count(), 1);
        const bool file = !tbtest::onServer();
        if (file)
            QCOMPARE(descriptorsOn(f.dbPath()), 1);
        QVERIFY(c->close());
        QCOMPARE(closed.count(), 1);
        if (file)
            QCOMPARE(descriptorsOn(f.dbPath()), 0);
    }

    // Opening never changes a database's tables: a file or server without
    // the attempt log opens as it is (byte for byte, on a file) and says so;
    // the log comes only when it is asked for.
    void openLeavesTheTablesAlone() {
        tbtest::ProgramFolder f;
        QVERIFY(f.isValid());
        QVERIFY(dropAttemptLog(f));
        const QStringList before = tablesOf(f);
        QCOMPARE(before, tb::textbookTables());
        const QByteArray bytes = tbtest::onServer() ? QByteArray() : digest(f.dbPath());
        auto c = f.connection();
        QVERIFY2(c->open(), qPrintable(c->error()));
        QVERIFY(!tb::hasAttemptLog(*c));
        QVERIFY2(c->error().isEmpty(), qPrintable(c->error()));  // an answer, not a failure
        QString error;
        QCOMPARE(tb::schemaVersion(*c, &error), 0);
        QVERIFY(c->close());
        QCOMPARE(tablesOf(f), before);
        if (!tbtest::onServer())
            QCOMPARE(digest(f.dbPath()), bytes);

        // Asked for, the log is added once, and a second time changes nothing.
        QVERIFY(c->open());
        QVERIFY2(tb::upgradeSchema(*c, &error), qPrintable(error));
        QVERIFY(tb::hasAttemptLog(*c));
        QVERIFY2(tb::upgradeSchema(*c, &error), qPrintable(error));
        QCOMPARE(tb::schemaVersion(*c, &error), tb::kSchemaVersion);
        tb::Statement st = c->prepare("SELECT COUNT(*) FROM \"SchemaVersion\"");
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toLongLong(), 1);
        QCOMPARE(tablesOf(f), tb::textbookTables() + tb::attemptLogTables());
    }

    // textbook-db upgrade adds the log to a file that lacks it, and says so;
    // on a file that has it, it says that too and writes nothing.
    void upgradeCommand() {
        if (tbtest::onServer())
            QSKIP("the command is tried on a file");
        tbtest::ProgramFolder f;
        QVERIFY(dropAttemptLog(f));
        auto run = [&](QString* out) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TEXTBOOK_DB_KEY", "vyrel");
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(TEXTBOOK_DB), {"upgrade", f.dbPath()});
            if (!p.waitForFinished(60000))
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        QString out;
        QCOMPARE(run(&out), 0);
        QVERIFY2(out.contains(QStringLiteral("журнал попыток добавлен")), qPrintable(out));
        QCOMPARE(tablesOf(f), tb::textbookTables() + tb::attemptLogTables());
        const QByteArray bytes = digest(f.dbPath());
        QCOMPARE(run(&out), 0);
        QVERIFY2(out.contains(QStringLiteral("уже есть")), qPrintable(out));
        QCOMPARE(digest(f.dbPath()), bytes);
        // No such file: refused, nothing made.
        QProcess p;
        p.start(QStringLiteral(TEXTBOOK_DB), {"upgrade", f.path() + "/нет.mdb"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(!QFileInfo::exists(f.path() + "/нет.mdb"));
    }

    // Creating over an existing textbook must fail with a message and leave that textbook as it
    // was, which the later open confirms.
    void createRefusesExistingFile() {
        tbtest::ProgramFolder f;
        QString e;
        QVERIFY(!tb::createDatabase(f.dbPath(), "vyrel", &e));
        QVERIFY(!e.isEmpty());
        auto c = f.connection();
        QVERIFY(c->open());  // untouched
    }

    // Scopes nest: an inner one is a savepoint that joins the outer one, and
    // a scope left without commit() takes back what it wrote.
    void transactionScopesNest_data() {
        // With row 1 written by the outer scope and row 2 by the inner one, an inner rollback
        // leaves one row, and an outer rollback leaves none even if the inner scope had committed.
        QTest::addColumn<bool>("innerCommits");
        QTest::addColumn<bool>("outerCommits");
        QTest::addColumn<int>("storedRows");  // rows of Glava afterwards
        QTest::newRow("both commit") << true << true << 2;
        QTest::newRow("inner rolled back") << false << true << 1;
        QTest::newRow("outer rolled back") << true << false << 0;
        QTest::newRow("neither commits") << false << false << 0;
    }
    void transactionScopesNest() {
        QFETCH(bool, innerCommits);
        QFETCH(bool, outerCommits);
        QFETCH(int, storedRows);
        tbtest::ProgramFolder f;
        auto c = f.connection();
        QVERIFY(c->open());
        {
            // The blocks matter: a scope that was not committed rolls back in its destructor, at
            // the closing brace.
            tb::Transaction outer(*c);
            QVERIFY(outer.isActive());
            QVERIFY(c->exec("INSERT INTO Glava (Nomer) VALUES (1)"));
            {
                tb::Transaction inner(*c);
                QVERIFY(inner.isActive());
                QVERIFY(c->exec("INSERT INTO Glava (Nomer) VALUES (2)"));
                // In the other case the inner scope simply ends, and row 2 is taken back while row
                // 1 waits for the outer scope.
                if (innerCommits)
                    QVERIFY(inner.commit());
            }
            // Ending the inner scope, either way, must not end the transaction around it.
            QVERIFY(c->inTransaction());
            if (outerCommits)
                QVERIFY(outer.commit());
        }
        QVERIFY(!c->inTransaction());
        // Seen from another connection: nothing is left half-way.
        auto other = f.connection();
        QVERIFY(other->open());
        // Another connection sees only what was committed. The highest number tells which row is
        // left when there is one.
        tb::Statement st = other->prepare("SELECT count(*), max(Nomer) FROM Glava");
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), storedRows);
        // The single row has to be the outer scope's 1; a count alone would also accept the 2.
        if (storedRows == 1)
            QCOMPARE(st.value(1).toInt(), 1);
    }

    // The undo registered for a write inside a scope runs when the scope is
    // rolled back, newest first, and is dropped when it is committed.
    void undoRunsOnRollbackOnly() {
        // The list records which undo steps ran and in what order, across one rolled-back and one
        // committed outer scope.
        tbtest::ProgramFolder f;
        auto c = f.connection();
        QVERIFY(c->open());
        QStringList ran;
        {
            tb::Transaction outer(*c);
            c->onRollback(c.get(), [&] { ran << "first"; });
            {
                tb::Transaction inner(*c);
                c->onRollback(c.get(), [&] { ran << "inner"; });
                // Committing the inner scope must not drop its undo step: the write can still be
                // taken back by the outer scope, so the step passes to it.
                QVERIFY(inner.commit());
            }
            QVERIFY(ran.isEmpty());
        }
        // The outer scope ended without a commit, so both steps ran, the later one first.
        QCOMPARE(ran, QStringList({"inner", "first"}));
        ran.clear();
        {
            tb::Transaction outer(*c);
            c->onRollback(c.get(), [&] { ran << "kept"; });
            QVERIFY(outer.commit());
        }
        { tb::Transaction next(*c); }
        // The empty scope above was rolled back. A step kept from the committed scope before it
        // would have run then and undone a write that is stored for good.
        QVERIFY(ran.isEmpty());
    }

    void engineErrorTexts_data() {
        // The fault travels as an int and is cast back in the test, since a column's type has to
        // be one that Qt's meta-type system knows.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("expected");
        using F = tb::EngineFault;
        // Each known fault gives advice in Russian, followed by the engine's own words in
        // brackets.
        QTest::newRow("busy") << int(F::Busy) << "database is locked"
                              << "База данных занята другой программой (возможно, на другом "
                                 "компьютере). Подождите немного и повторите действие. "
                                 "(database is locked)";
        QTest::newRow("disk i/o") << int(F::DiskIo) << "disk I/O error"
                                  << "Ошибка чтения или записи файла базы данных. Проверьте диск "
                                     "или сетевую папку, где лежит файл, и повторите действие. "
                                     "(disk I/O error)";
        QTest::newRow("full") << int(F::DiskFull) << "database or disk is full"
                              << "На диске с базой данных нет места. Освободите место и "
                                 "повторите действие. (database or disk is full)";
        QTest::newRow("read only")
            << int(F::ReadOnly) << "attempt to write a readonly database"
            << "Файл базы данных доступен только для чтения, изменения записать нельзя. "
               "Проверьте права на файл и его папку. (attempt to write a readonly database)";
        // A fault without a text of its own passes through unchanged, with no brackets added.
        QTest::newRow("other stays the engine's") << int(F::Other) << "no such column: x"
                                                  << "no such column: x";
    }
    void engineErrorTexts() {
        QFETCH(int, fault);
        QFETCH(QString, engine);
        QFETCH(QString, expected);
        QCOMPARE(tb::engineErrorText(tb::EngineFault(fault), engine), expected);
    }

    // The engine's own failures reach the user through those texts.
    void engineFailuresInRussian_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("server");  // the server engine's words
        QTest::addColumn<bool>("editing");    // a stored row changed, else a new one
        for (const bool editing : {false, true}) {
            const char* row = editing ? ", a row changed" : ", a row added";
            QTest::addRow("locked by another connection%s", row) << "busy"
                                                                 << "занята другой программой"
                                                                 << "database is locked"
                                                                 << "lock timeout" << editing;
            QTest::addRow("file full%s", row) << "full"
                                              << "нет места"
                                              << "database or disk is full"
                                              << "" << editing;
            QTest::addRow("read only%s", row) << "readonly"
                                              << "только для чтения"
                                              << "readonly database"
                                              << "read-only transaction" << editing;
        }
    }
    void engineFailuresInRussian() {
        QFETCH(QString, kind);
        QFETCH(QString, russian);
        QFETCH(QString, engine);
        QFETCH(QString, server);
        QFETCH(bool, editing);
        if (tbtest::onServer()) {
            if (server.isEmpty())
                QSKIP("a test cannot fill the server's disk");
            engine = server;
        }
        tbtest::ProgramFolder f;
        auto holder = f.connection();
        QVERIFY(holder->open());
        auto c = f.connection();
        QVERIFY(c->open());
        if (editing)
            QVERIFY(c->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Глава')"));
        std::unique_ptr<tb::Transaction> held;
        if (kind == "busy") {
            c->setBusyTimeout(50);
            held = std::make_unique<tb::Transaction>(*holder);
            QVERIFY(held->isActive());
            // A server's writer takes the lock with its write's first
            // statement.
            QVERIFY2(holder->exec("SELECT COUNT(*) FROM Glava"), qPrintable(holder->error()));
        } else if (kind == "full") {
            QVERIFY(c->exec("PRAGMA max_page_count = 1"));
        } else if (tbtest::onServer()) {
            QVERIFY(c->exec("SET default_transaction_read_only = on"));
        } else {
            QVERIFY(c->exec("PRAGMA query_only = 1"));
        }
        tb::Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        QVERIFY(editing ? glava.edit() : glava.append());
        QVERIFY(glava.setFieldText("Nazvanie", QString(8000, QLatin1Char('x'))));
        QVERIFY(!glava.post());
        QVERIFY2(glava.error().contains(russian), qPrintable(glava.error()));
        QVERIFY2(glava.error().contains(engine), qPrintable(glava.error()));
        QVERIFY(glava.isEditing());
        QVERIFY(!c->inTransaction());
        if (editing) {
            tb::Statement st = holder->prepare("SELECT Nazvanie FROM Glava");
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toString(), QString("Глава"));
        }
    }

    // What the server engine says when it cannot open a textbook: named
    // host and port, never the password, the same "нет таблиц" refusal as
    // for a file, and nothing made on the server.
    void serverRefusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing listens on the port") << "unreachable"
                                                     << "недоступен";
        QTest::newRow("wrong password") << "password"
                                        << "не принял пароль пользователя «textbook»";
        QTest::newRow("no such database") << "nodb"
                                          << "нет базы данных «tb_missing_db»";
        QTest::newRow("empty database")
            << "empty"
            << "нет таблиц Glava, Tema, Zadacha, Test, Users, Results, Adm";
        QTest::newRow("one table dropped") << "partial"
                                           << "не является базой данных учебника: нет таблиц Adm";
        // Every connection the server (or the role) allows is taken.
        QTest::newRow("no free connections") << "full"
                                             << "на сервере нет свободных подключений";
    }
    void serverRefusals() {
        if (!tbtest::onServer())
            QSKIP("the server engine's run (tst_connection_pg) covers this");
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const tbtest::TestServer server = tbtest::testServer();
        QVERIFY2(server.isValid(), qPrintable(server.error));
        tb::ServerAddress a = server.address;
        QString password = server.password;
        std::unique_ptr<tbtest::ServerDatabase> db;
        if (kind == "unreachable") {
            QTcpServer probe;  // a port that was free a moment ago
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            a.port = probe.serverPort();
            probe.close();
            a.database = "tb_any";
        } else if (kind == "nodb") {
            a.database = "tb_missing_db";
        } else if (kind == "full") {
            db = std::make_unique<tbtest::ServerDatabase>(true);
            QVERIFY(db->isValid());
            a = db->address();
            // A role of its own that may hold no connection at all: the
            // server refuses it as it refuses anyone when it is full.
            QString e;
            QVERIFY2(tbtest::ServerDatabase::admin(
                         QStringLiteral("DROP ROLE IF EXISTS tb_full_role; CREATE ROLE "
                                        "tb_full_role LOGIN CONNECTION LIMIT 0 PASSWORD '%1'")
                             .arg(password),
                         &e),
                     qPrintable(e));
            a.user = "tb_full_role";
        } else {
            db = std::make_unique<tbtest::ServerDatabase>(kind != "empty");
            QVERIFY(db->isValid());
            a = db->address();
            if (kind == "partial") {
                tb::Connection raw;
                raw.setServer(a, password);
                QVERIFY(raw.open());
                QVERIFY(raw.exec("DROP TABLE Adm"));
            }
            if (kind == "password")
                password = "not-" + password;
        }
        tb::Connection c;
        c.setServer(a, password);
        QSignalSpy connected(&c, &tb::Connection::afterConnect);
        QVERIFY(!c.open());
        QVERIFY(!c.isOpen());
        QCOMPARE(connected.count(), 0);
        QVERIFY2(c.error().contains(expected), qPrintable(c.error()));
        QVERIFY2(c.error().contains(QStringLiteral("%1:%2").arg(a.host).arg(a.port)),
                 qPrintable(c.error()));
        QVERIFY(!c.error().contains(server.password));
        if (kind == "empty") {
            // Opening made no table.
            tb::Connection again;
            again.setServer(a, password);
            QVERIFY(!again.open());
            QVERIFY(again.error().contains(expected));
        }
    }

    // The server engine reads the tables' columns once, with the open: a
    // column this connection adds and a table another program makes since
    // are there all the same when a view asks for them; the open itself
    // costs a few requests, not one per table.
    void serverColumnsFollowTheSchema() {
        if (!tbtest::onServer())
            QSKIP("the server engine's run (tst_connection_pg) covers this");
        tbtest::ServerDatabase db;
        QVERIFY(db.isValid());
        tb::Connection c;
        c.setServer(db.address(), db.password());
        const quint64 before = tb::serverRoundTrips();
        QVERIFY2(c.open(), qPrintable(c.error()));
        QVERIFY2(tb::serverRoundTrips() - before <= 3,
                 qPrintable(QString::number(tb::serverRoundTrips() - before)));
        QStringList names;
        QVector<bool> isInteger;
        QVERIFY(c.tableColumns("Glava", &names, &isInteger));
        QCOMPARE(names, QStringList({"Nomer", "Nazvanie"}));
        QCOMPARE(isInteger, QVector<bool>({true, false}));

        QVERIFY2(c.exec("ALTER TABLE Glava ADD COLUMN Extra INTEGER"), qPrintable(c.error()));
        names.clear();
        isInteger.clear();
        QVERIFY(c.tableColumns("Glava", &names, &isInteger));
        QCOMPARE(names.size(), 3);
        QCOMPARE(names.last().toLower(), QString("extra"));

        tb::Connection other;
        other.setServer(db.address(), db.password());
        QVERIFY(other.open());
        QVERIFY(other.exec("CREATE TABLE Later (Nomer INTEGER, Nazvanie TEXT)"));
        names.clear();
        isInteger.clear();
        QVERIFY2(c.tableColumns("Later", &names, &isInteger), qPrintable(c.error()));
        QCOMPARE(names.size(), 2);
        names.clear();
        QVERIFY(!c.tableColumns("NoSuchTable", &names, &isInteger));
    }

    // On the server the hidden row key of a table with its own key column
    // is computed from it; the views find rows by it, so it needs an index
    // of its own, in new databases and in ones made without it.
    void serverRowKeysIndexed() {
        if (!tbtest::onServer())
            QSKIP("the server engine's run (tst_connection_pg) covers this");
        tbtest::ServerDatabase db;
        QVERIFY(db.isValid());
        // Lists the ordinary tables of the current schema that have a rowid column but no index on
        // that column alone. An index over several columns does not count, even if rowid is among
        // them.
        const QString unindexed = QStringLiteral(
            "SELECT c.relname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND "
            "a.attname = 'rowid' WHERE c.relnamespace = current_schema()::regnamespace AND "
            "c.relkind = 'r' AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid "
            "AND i.indnatts = 1 AND i.indkey[0] = a.attnum) ORDER BY 1");
        const auto tablesWithout = [&](tb::Connection& c) {
            QStringList out;
            tb::Statement st = c.prepare(unindexed);
            while (st.next())
                out << st.value(0).toString();
            // A failed query comes back as an error entry, so it cannot pass for an empty list,
            // which is the good result here.
            return st.error().isEmpty() ? out : QStringList{"error: " + st.error()};
        };
        tb::Connection c;
        c.setServer(db.address(), db.password());
        QVERIFY2(c.open(), qPrintable(c.error()));
        QCOMPARE(tablesWithout(c), QStringList());
        // As a database made before those indexes: Users, Test and Attempts
        // have key columns of their own.
        QStringList indexes;
        {
            // The underscore is escaped because in LIKE a bare one stands for any character; only
            // names that really end in _rowid are wanted.
            tb::Statement st = c.prepare(
                "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND "
                "indexname LIKE '%\\_rowid'");
            while (st.next())
                indexes << st.value(0).toString();
        }
        // One index each for the three tables. The count guards the loop below: with no names
        // found it would drop nothing and prove nothing.
        QCOMPARE(indexes.size(), 3);
        for (const QString& index : indexes)
            QVERIFY2(c.exec(QStringLiteral("DROP INDEX %1").arg(c.quoteIdent(index))),
                     qPrintable(c.error()));
        // Confirms that the database now looks like one made without the indexes, before it is
        // opened again.
        QCOMPARE(tablesWithout(c).size(), 3);
        c.close();
        // Opening is the step that has to add the missing indexes.
        QVERIFY2(c.open(), qPrintable(c.error()));
        QCOMPARE(tablesWithout(c), QStringList());
        // An index that exists may still go unused, so the plan is read too. The condition itself
        // says rowid without an underscore, so a match on _rowid comes from an index name.
        tb::Statement plan = c.prepare("EXPLAIN SELECT * FROM Users WHERE rowid = 5");
        QString text;
        while (plan.next())
            text += plan.value(0).toString();
        QVERIFY2(text.contains("_rowid"), qPrintable(text));
    }

    // Two processes add rows to one database at the same time, each waiting for the other's locks.
    // None of their writes may fail or be lost.
    void twoProcessesWriteOneFile() {
        tbtest::ProgramFolder f;
        const int rows = 150;
        QProcess a, b;
        // The test program starts itself; main sends the --writer form to runWriter.
        const QString self = QCoreApplication::applicationFilePath();
        a.start(self, {"--writer", f.dbPath(), "a", QString::number(rows)});
        // The second is started before the first is waited for, otherwise they would run one after
        // the other and never meet.
        b.start(self, {"--writer", f.dbPath(), "b", QString::number(rows)});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
        auto c = f.connection();
        QVERIFY(c->open());
        // Two writers of 150 rows make 300. A lost row lowers the first count, and a row stored
        // twice lifts it above the second.
        tb::Statement st = c->prepare("SELECT count(*), count(DISTINCT Name) FROM Users");
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), 2 * rows);
        QCOMPARE(st.value(1).toInt(), 2 * rows);
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    // The remembered file keys go into a cache folder of the tests' own.
    QStandardPaths::setTestModeEnabled(true);
    tb::engine::setRememberFileKeys(true);
    TstConnection t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_connection.moc"
