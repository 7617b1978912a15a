/*
 * Covers three password functions: PasswordHash, PasswordMatches and isHashedPassword. A table of
 * stored and typed values drives the comparison, with storage as plain text or as a hash. The
 * other tests fix the shape of a hash and keep two failures apart from a wrong password: Argon2
 * short of memory, and a stored hash that it cannot read. In both, the match is false and the
 * error text tells the difference.
 */
#include <QtTest>

#include "common/course/passwords.h"
#include "support/memorylimit.h"

class TstPasswords : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the first test, so the process is ready when
    // withoutMemory sets its limit.
    void initTestCase() { tbtest::MemoryLimit::prepareProcess(); }
    void matches_data() {
        QTest::addColumn<QString>("stored");  // "#hash:" prefix: stored through PasswordHash
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        QTest::newRow("plain same") << "Secret"
                                    << "Secret" << true;
        QTest::newRow("plain other case") << "Secret"
                                          << "secret" << false;
        // Blanks at either end count: the typed text is not trimmed before the comparison.
        QTest::newRow("plain blank before") << "Secret"
                                            << " Secret" << false;
        QTest::newRow("plain blank after") << "Secret"
                                           << "Secret " << false;
        QTest::newRow("plain empty, empty typed") << ""
                                                  << "" << true;
        QTest::newRow("plain empty, text typed") << ""
                                                 << "x" << false;
        QTest::newRow("hashed same") << "#hash:Secret"
                                     << "Secret" << true;
        QTest::newRow("hashed other case") << "#hash:Secret"
                                           << "SECRET" << false;
        QTest::newRow("hashed blank after") << "#hash:Secret"
                                            << "Secret " << false;
        QTest::newRow("hashed cyrillic") << "#hash:пароль Ёж"
                                         << "пароль Ёж" << true;
        QTest::newRow("hashed empty, empty typed") << "#hash:"
                                                   << "" << true;
        // A hashed empty password is still a password, so a blank or a letter must not pass as
        // empty.
        QTest::newRow("hashed empty, blank typed") << "#hash:"
                                                   << " " << false;
        QTest::newRow("hashed empty, text typed") << "#hash:"
                                                  << "a" << false;
        // A value that only looks like the marker is an old plain password.
        QTest::newRow("malformed marker is plain") << "$argon2id$oops"
                                                   << "$argon2id$oops" << true;
    }
    void matches() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        // The salt differs on each call, so a hash cannot stand in the table as fixed text. mid(6)
        // drops the marker: "#hash:Secret" hashes "Secret", and "#hash:" hashes the empty string.
        if (stored.startsWith("#hash:"))
            stored = tb::PasswordHash(stored.mid(6));
        QCOMPARE(tb::PasswordMatches(typed, stored), match);
    }

    void hashedValueTypedInDoesNotMatchItself() {
        // A stored hash must be verified through Argon2 and not also compared as text, or the
        // stored value would itself work as the password.
        const QString h = tb::PasswordHash("abc");
        QVERIFY(!tb::PasswordMatches(h, h));
    }

    void hashForm() {
        const QString a = tb::PasswordHash("abc");
        const QString b = tb::PasswordHash("abc");
        // Pins the algorithm and its cost. Argon2 counts m in KiB, so one hash takes 19456 / 1024
        // = 19 MiB.
        QVERIFY(a.startsWith("$argon2id$v=19$m=19456,t=2,p=1$"));
        QVERIFY(tb::isHashedPassword(a));
        QVERIFY(a != b);  // a fresh salt every time
        QVERIFY(!tb::isHashedPassword("abc"));
        QVERIFY(!tb::isHashedPassword(""));
        // Fits the stored fields comfortably.
        QVERIFY(a.size() < 255);
    }

    // Argon2 without its memory: an error to show, never an abort, never a
    // value that could be stored, never a "wrong password".
    void withoutMemory() {
        // Made before the limit is set, because hashing itself needs the memory.
        const QString stored = tb::PasswordHash(QStringLiteral("секрет"));
        QVERIFY(tb::isHashedPassword(stored));
        // Both errors start non-empty, so a call that leaves its error untouched fails the checks
        // below.
        QString hashError = QStringLiteral("x"), matchError = QStringLiteral("x");
        QString hashed;
        bool matched = true;
        {
            // The limit lasts until the end of this block; the checks after it run with the memory
            // back.
            tbtest::MemoryLimit limit;
            if (!limit.active())
                QSKIP("the process's memory cannot be limited here");
            hashed = tb::PasswordHash(QStringLiteral("секрет"), &hashError);
            matched = tb::PasswordMatches(QStringLiteral("секрет"), stored, &matchError);
        }
        // An empty stored value matches an empty typed password, as the table shows, so a caller
        // has to look at the error before storing the result.
        QCOMPARE(hashed, QString());
        QVERIFY2(hashError.startsWith(QStringLiteral("Пароль не удалось зашифровать: не хватает "
                                                     "памяти")),
                 qPrintable(hashError));
        QVERIFY(!matched);
        QVERIFY2(matchError.startsWith(QStringLiteral("Пароль не удалось проверить: не хватает "
                                                      "памяти")),
                 qPrintable(matchError));

        // With the memory back both work, and a mismatch is no error.
        QVERIFY(tb::PasswordMatches(QStringLiteral("секрет"), stored, &matchError));
        // matchError still held the message of the failed call, so this shows that a success
        // clears it.
        QCOMPARE(matchError, QString());
        QVERIFY(!tb::PasswordMatches(QStringLiteral("другой"), stored, &matchError));
        QCOMPARE(matchError, QString());
        QVERIFY(tb::isHashedPassword(tb::PasswordHash(QStringLiteral("секрет"), &hashError)));
        QCOMPARE(hashError, QString());
    }

    // A stored value in the hashed form that Argon2 cannot read (damaged in
    // the file) is an error, not a wrong password.
    void damagedHashIsAnError() {
        // The lengths are right: 22 and 43 Base64 characters carry 16 and 32 bytes. But m=1 is
        // below Argon2's minimum of 8 KiB per lane.
        const QString damaged = QStringLiteral("$argon2id$v=19$m=1,t=2,p=1$") +
                                QString(22, QLatin1Char('A')) + QLatin1Char('$') +
                                QString(43, QLatin1Char('A'));
        // The form alone decides here, so the value goes to Argon2 and is not compared as plain
        // text.
        QVERIFY(tb::isHashedPassword(damaged));
        QString error;
        QVERIFY(!tb::PasswordMatches(QStringLiteral("x"), damaged, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Пароль не удалось проверить")),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TstPasswords)
#include "tst_passwords.moc"
