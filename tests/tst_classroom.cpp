// A classroom at once: many processes (PCs) register students and store
// their marks in one textbook at the same moment, through the reader's own
// sign-in rules and marks store (tests/classroom_pupil.cpp). Every student
// and every mark each process says it stored is there, once; the classmate
// all of them grade at the same time has every level they gave, in one row.
// On the server engine 30 processes share one database; on the file engine
// a few share one file on this machine.
#include <QtTest>

#include <QProcess>

#include "common/db/dataset.h"
#include "support/fixture.h"

class TstClassroom : public QObject {
    Q_OBJECT

private slots:
    void everyStudentAndMarkKept() {
        tbtest::ProgramFolder f;
        QVERIFY(f.isValid());
        QVERIFY(f.exec("INSERT INTO Users (id, Name, Pass) VALUES (1, 'Общий ученик', '')"));
        const int pcs = tbtest::onServer() ? 30 : 6;
        const int students = tbtest::onServer() ? 3 : 3;

        std::vector<std::unique_ptr<QProcess>> procs;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (f.server())
            env.insert("TEXTBOOK_DB_KEY", f.server()->password());
        const QString where = f.server() ? f.dbPath() + "?sslmode=disable" : f.dbPath();
        for (int pc = 0; pc < pcs; ++pc) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(PUPIL),
                     {where, QString::number(pc), QString::number(students), "1"});
            procs.push_back(std::move(p));
        }
        // All of them connected first, then all at once.
        for (auto& p : procs) {
            QVERIFY(p->waitForStarted(30000));
            while (!p->canReadLine() && p->state() == QProcess::Running)
                p->waitForReadyRead(1000);
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        // QProcess writes only when asked to: each "go" is pushed out at once.
        for (auto& p : procs) {
            p->write("go\n");
            QVERIFY(p->waitForBytesWritten(10000));
        }

        QHash<qint64, QString> studentsSaid;  // id -> name
        QSet<QString> marksSaid;              // "id chapter level"
        QHash<int, QSet<int>> sharedLevels;   // chapter -> levels given
        for (auto& p : procs) {
            QVERIFY(p->waitForFinished(240000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     err.constData());
            for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
                const QString l = QString::fromUtf8(line).trimmed();
                if (l.startsWith("student ")) {
                    const qint64 id = l.section(' ', 1, 1).toLongLong();
                    QVERIFY2(!studentsSaid.contains(id), qPrintable(l));  // one key, one student
                    studentsSaid.insert(id, l.section(' ', 2));
                } else if (l.startsWith("mark ")) {
                    marksSaid.insert(l.mid(5));
                    const QStringList m = l.split(' ');
                    if (m[1] == "1")
                        sharedLevels[m[2].toInt()].insert(m[3].toInt());
                }
            }
        }
        QCOMPARE(studentsSaid.size(), pcs * students);

        auto c = f.connection();
        QVERIFY(c->open());
        // Every student stored, once, under the key the process was given.
        {
            tb::Statement st = c->prepare("SELECT id, Name FROM Users WHERE id <> 1");
            QHash<qint64, QString> stored;
            while (st.next()) {
                QVERIFY(!stored.contains(st.value(0).toLongLong()));
                stored.insert(st.value(0).toLongLong(), st.value(1).toString());
            }
            QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
            QCOMPARE(stored, studentsSaid);
        }
        // One row per student and chapter, holding every level's mark.
        tb::Statement st = c->prepare(
            "SELECT id_name, NomerGlavy, Tur1, Tur2, Tur3, Itog FROM Results ORDER BY rowid");
        QSet<QString> rows;
        QSet<QString> marksStored;
        while (st.next()) {
            const QString key = st.value(0).toString() + ' ' + st.value(1).toString();
            QVERIFY2(!rows.contains(key), qPrintable("two rows for " + key));
            rows.insert(key);
            for (int level = 1; level <= 3; ++level) {
                const QVariant mark = st.value(1 + level);
                if (mark.isValid()) {
                    QCOMPARE(mark.toInt(), level + 2);  // 3, 4, 5
                    marksStored.insert(key + ' ' + QString::number(level));
                }
            }
            // Itog follows the highest level stored.
            int itog = 0;
            for (int level = 1; level <= 3; ++level)
                if (st.value(1 + level).isValid())
                    itog = level + 2;
            QCOMPARE(st.value(5).toInt(), itog);
        }
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        QCOMPARE(marksStored, marksSaid);
        // The shared classmate: every level was given to every chapter (and
        // each is stored, above, in the one row of the chapter).
        QCOMPARE(sharedLevels.size(), 6);
        for (const QSet<int>& levels : sharedLevels)
            QCOMPARE(levels.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstClassroom)
#include "tst_classroom.moc"
