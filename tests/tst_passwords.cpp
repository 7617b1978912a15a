#include <QtTest>

#include "common/passwords.h"

class TstPasswords : public QObject {
    Q_OBJECT
private slots:
    void matches_data() {
        QTest::addColumn<QString>("stored");  // "#hash:" prefix: stored through PasswordHash
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        QTest::newRow("plain same") << "Secret"
                                    << "Secret" << true;
        QTest::newRow("plain other case") << "Secret"
                                          << "secret" << false;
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
        if (stored.startsWith("#hash:"))
            stored = tb::PasswordHash(stored.mid(6));
        QCOMPARE(tb::PasswordMatches(typed, stored), match);
    }

    void hashedValueTypedInDoesNotMatchItself() {
        const QString h = tb::PasswordHash("abc");
        QVERIFY(!tb::PasswordMatches(h, h));
    }

    void hashForm() {
        const QString a = tb::PasswordHash("abc");
        const QString b = tb::PasswordHash("abc");
        QVERIFY(a.startsWith("$argon2id$v=19$m=19456,t=2,p=1$"));
        QVERIFY(tb::isHashedPassword(a));
        QVERIFY(a != b);  // a fresh salt every time
        QVERIFY(!tb::isHashedPassword("abc"));
        QVERIFY(!tb::isHashedPassword(""));
        // Fits the stored fields comfortably.
        QVERIFY(a.size() < 255);
    }
};

QTEST_GUILESS_MAIN(TstPasswords)
#include "tst_passwords.moc"
