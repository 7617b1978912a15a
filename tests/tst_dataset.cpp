/*
 * Tests Dataset, an editable view of a table or query that keeps its own copy of the rows, against
 * a real database. Views work through the connection c, while count() and the connections named
 * "other" read or change the same data from outside, as a second program would. A view is given
 * its table, master and order before it is opened; after that, moving off a changed row stores it,
 * and moving a master reloads its detail. The same tests run on a file database and on a server,
 * with a few steps that depend on tbtest::onServer().
 */
#include <QtTest>

#include "common/db/dataset.h"
#include "common/db/queries.h"
#include "common/db/serverwait.h"
#include "support/fixture.h"

using tb::Dataset;

// A failed QVERIFY or QCOMPARE returns from the test at once. The local views are then destroyed
// while c still exists, and cleanup() runs after that.
class TstDataset : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ProgramFolder> f;
    std::unique_ptr<tb::Connection> c;

    // Reads through a connection of its own, so it sees what is really stored and not what c has
    // pending. The argument is pasted into the SQL, so callers may add a WHERE clause to the table
    // name. A failure gives -1, which no test expects.
    int count(const QString& table) {
        auto other = f->connection();
        if (!other->open())
            return -1;
        tb::Statement st = other->prepare("SELECT count(*) FROM " + table);
        return st.next() ? st.value(0).toInt() : -1;
    }

private slots:
    // Runs before each test and each data row, so changes made by one never reach the next. If a
    // check fails here, the test itself is skipped.
    void init() {
        f = std::make_unique<tbtest::ProgramFolder>();
        QVERIFY(f->isValid());
        QVERIFY(f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Первая'), (2, 'Вторая')"));
        // The order matters: views of Tema opened without order fields show b1, a2, a1, and tests
        // rely on a2 being row 2. a1 is inserted after a2 so that sorting by Nomer has something
        // to change.
        QVERIFY(
            f->exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                    "(2, 1, 'b1', '\\b1.htm'), (1, 2, 'a2', ''), (1, 1, 'a1', '\\a1.htm')"));
        c = f->connection();
        QVERIFY(c->open());
    }
    void cleanup() {
        // The connection is closed before the folder that holds its database is removed.
        c.reset();
        f.reset();
    }

    void untouchedNewRowDroppedButAfterInsertDefaultsStored() {
        Dataset glava(c.get());
        glava.setTable("Glava");
        // A value set in newRecord is a default and leaves the row unmodified, whereas the same
        // call in afterInsert counts as a change. That difference decides whether leaving the row
        // drops it or stores it.
        glava.newRecord = [](Dataset& d) { d.setFieldText("Nazvanie", "initial"); };
        QVERIFY(glava.open());
        QVERIFY(glava.append());
        QCOMPARE(glava.fieldText("Nazvanie"), QString("initial"));
        QVERIFY(!glava.isModified());
        QVERIFY(glava.first());  // leaving the begun row drops it
        QCOMPARE(glava.recordCount(), 2);
        QCOMPARE(count("Glava"), 2);

        // Cleared so that the second row gets its value from afterInsert alone.
        glava.newRecord = nullptr;
        glava.afterInsert = [](Dataset& d) {
            d.setFieldText("Nomer", QString::number(d.recordCount() + 1));
        };
        QVERIFY(glava.append());
        QVERIFY(glava.isModified());
        QVERIFY(glava.first());  // leaving it stores it
        QCOMPARE(count("Glava"), 3);
        QCOMPARE(glava.recordCount(), 3);
        // The begun row is not counted while the hook runs, so the number it got is 2 + 1 = 3.
        QVERIFY(glava.locate("Nomer", {"3"}));
    }

    // recordCount() covers stored rows only, while visibleRowCount() also includes the row being
    // added: 2 against 3 until the post makes them equal.
    void recordCountLeavesOutBegunRow() {
        Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        QCOMPARE(glava.recordCount(), 2);
        QVERIFY(glava.append());
        QCOMPARE(glava.recordCount(), 2);
        QCOMPARE(glava.visibleRowCount(), 3);
        // Field names are matched without regard to case; the column is named Nazvanie.
        QVERIFY(glava.setFieldText("nazvanie", "Третья"));
        QVERIFY(glava.post());
        QCOMPARE(glava.recordCount(), 3);
        QCOMPARE(glava.recNo(), 3);  // a stored new row stays current
    }

    // The database assigns the key when the row is stored, and the view must show it straight
    // after post() without a refresh.
    void postedRowReadsItsAssignedKey() {
        Dataset users(c.get());
        users.setTable("Users");
        QVERIFY(users.open());
        QVERIFY(users.append());
        QVERIFY(users.setFieldText("Name", "Петров"));
        QVERIFY(users.post());
        bool ok = false;
        QVERIFY(users.fieldInt("ID", &ok) > 0);
        QVERIFY(ok);
    }

    // With no row to change, edit() starts a new one, so the state is Insert and not Edit. Callers
    // can thus fill a table meant to hold one row without asking whether it is there yet.
    void editOnEmptyViewBeginsRow() {
        Dataset adm(c.get());
        adm.setTable("Adm");
        QVERIFY(adm.open());
        QVERIFY(adm.eof());
        // Reading a field where there is no current row gives empty text and does not fail.
        QCOMPARE(adm.fieldText("admpass"), QString());
        QVERIFY(adm.edit());
        QCOMPARE(adm.state(), Dataset::State::Insert);
        QVERIFY(adm.setFieldText("ADMPASS", "x"));
        QVERIFY(adm.post());
        QCOMPARE(count("Adm"), 1);
    }

    void locateOnTwoFields() {
        QVERIFY(
            f->exec("INSERT INTO Results (id_name, NomerGlavy, Tur1) VALUES "
                    "(1, 1, 3), (2, 1, NULL), (2, 3, 3)"));
        Dataset r(c.get());
        r.setTable("Results");
        QVERIFY(r.open());
        // Spaces around the separator are ignored, and values are matched to fields by position.
        // Two rows have id_name 2 and only the third row also has chapter 3, so stopping at the
        // first field would find row 2.
        QVERIFY(r.locate("id_name ; NomerGlavy", {"2", "3"}));
        QCOMPARE(r.fieldText("Tur1"), QString("3"));
        QCOMPARE(r.recNo(), 3);
        // Student 1 and chapter 3 both occur, but in different rows, so nothing matches.
        QVERIFY(!r.locate("id_name;NomerGlavy", {"1", "3"}));
        // An unknown field name is an error with a message, unlike a search that simply finds
        // nothing.
        QVERIFY(!r.locate("id_name;nosuch", {"1", "3"}));
        QVERIFY(!r.error().isEmpty());
    }

    void detailFollowsAndSorts() {
        Dataset glava(c.get()), tema(c.get());
        glava.setTable("Glava");
        tema.setTable("Tema");
        tema.setMaster(&glava, "Nomer", "NomerGlavy");
        tema.setOrderFields("NomerGlavy;Nomer");
        int scrolls = 0;
        tema.afterScroll = [&](Dataset&) { ++scrolls; };
        QVERIFY(glava.open());
        QVERIFY(tema.open());
        // The master stands on chapter 1, which has two topics; a1 comes first because of the
        // order fields, though it was stored after a2.
        QCOMPARE(tema.recordCount(), 2);
        QCOMPARE(tema.fieldText("Nazvanie"), QString("a1"));
        tema.next();
        QCOMPARE(tema.fieldText("Nazvanie"), QString("a2"));
        // Opening and next() have already called the hook, so the counter restarts to measure the
        // master's move alone.
        scrolls = 0;
        QVERIFY(glava.next());
        QCOMPARE(tema.recordCount(), 1);
        QCOMPARE(tema.fieldText("nazvanie"), QString("b1"));
        // The reload and the new position together must call the hook once, or whatever hangs on
        // it would run twice for each move.
        QCOMPARE(scrolls, 1);
        // A master row without a number has no details.
        QVERIFY(glava.append());
        QCOMPARE(tema.recordCount(), 0);
        QVERIFY(tema.eof());
        QCOMPARE(tema.fieldText("Nazvanie"), QString());
    }

    // Views opened together show what they would opened one by one: the
    // detail the rows of the row its master stands on (its first, its last
    // when asked), also when the master moved as it opened. On a server
    // they come in one request, and a changed row is stored and read back
    // in two.
    void viewsOpenedTogether_data() {
        // The columns choose how the master gets to its row: by default, by MasterRow::Last, or by
        // its own afterOpen hook. The topics are those of the chapter it ends on, a1 and a2 for
        // chapter 1 and b1 for chapter 2.
        QTest::addColumn<bool>("noChapters");
        QTest::addColumn<bool>("masterMoves");
        QTest::addColumn<bool>("atLast");
        QTest::addColumn<QStringList>("topics");
        QTest::newRow("the first chapter's") << false << false << false << QStringList{"a1", "a2"};
        QTest::newRow("the last chapter's") << false << false << true << QStringList{"b1"};
        QTest::newRow("the master moved as it opened")
            << false << true << false << QStringList{"b1"};
        QTest::newRow("no chapters") << true << false << false << QStringList{};
        QTest::newRow("no chapters, at the last") << true << false << true << QStringList{};
    }
    void viewsOpenedTogether() {
        QFETCH(bool, noChapters);
        QFETCH(bool, masterMoves);
        QFETCH(bool, atLast);
        QFETCH(QStringList, topics);
        if (noChapters)
            QVERIFY(c->exec("DELETE FROM Glava"));
        // Users has no link to the other two views; it shows that an independent view can share
        // the request.
        QVERIFY(c->exec("INSERT INTO Users (Name, Pass) VALUES ('Иванов', '')"));
        Dataset glava(c.get()), tema(c.get()), users(c.get());
        glava.setTable("Glava");
        tema.setTable("Tema");
        users.setTable("Users");
        tema.setMaster(&glava, "Nomer", "NomerGlavy");
        tema.setOrderFields("NomerGlavy;Nomer");
        if (masterMoves)
            glava.afterOpen = [](Dataset& d) { d.last(); };
        // The counter keeps running, so only the difference from this value says what a step cost.
        quint64 before = tb::serverRoundTrips();
        // A null result means that every view was opened.
        QCOMPARE(Dataset::openTogether({&glava, &tema, &users}, atLast ? Dataset::MasterRow::Last
                                                                       : Dataset::MasterRow::First),
                 nullptr);
        if (!noChapters)
            QCOMPARE(glava.recNo(), atLast || masterMoves ? 2 : 1);
        // The hook moves the master only after the first request has been answered, so the topics
        // of its new row take a second one.
        if (tbtest::onServer())
            QCOMPARE(tb::serverRoundTrips() - before, masterMoves ? 2u : 1u);
        QVERIFY(glava.isOpen() && tema.isOpen() && users.isOpen());
        // Rows are numbered from 1, and with no chapters the loop does not run, which leaves the
        // empty list expected.
        QStringList shown;
        for (int i = 1; i <= tema.recordCount(); ++i) {
            QVERIFY(tema.setRecNo(i));
            shown << tema.fieldText("Nazvanie");
        }
        QCOMPARE(shown, topics);
        QCOMPARE(users.fieldText("Name"), QString("Иванов"));
        // Without chapters there are no topics either, so there is no row to change below.
        if (noChapters)
            return;

        QVERIFY(tema.first());
        QVERIFY(tema.edit());
        QVERIFY(tema.setFieldText("Nazvanie", "изменена"));
        // Taken again so that the cost of the post is measured apart from the opening.
        before = tb::serverRoundTrips();
        QVERIFY2(tema.post(), qPrintable(tema.error()));
        if (tbtest::onServer())
            QCOMPARE(tb::serverRoundTrips() - before, 2u);
        QCOMPARE(tema.fieldText("Nazvanie"), QString("изменена"));
        auto other = f->connection();
        QVERIFY(other->open());
        tb::Statement st = other->prepare("SELECT count(*) FROM Tema WHERE Nazvanie = 'изменена'");
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), 1);
        // The detail still follows its master.
        QVERIFY(masterMoves || atLast ? glava.first() : glava.next());
        // A master on chapter 2 went back to chapter 1 with its two topics; one on chapter 1 went
        // on to chapter 2 with its single topic.
        QCOMPARE(tema.recordCount(), masterMoves || atLast ? 2 : 1);
    }

    // Both ways of leaving a detail row through its master are tried: a changed row has to be
    // stored, and a begun but untouched one has to vanish.
    void masterMoveSettlesDetailRows() {
        Dataset glava(c.get()), tema(c.get());
        glava.setTable("Glava");
        tema.setTable("Tema");
        tema.setMaster(&glava, "Nomer", "NomerGlavy");
        QVERIFY(glava.open());
        QVERIFY(tema.open());
        QVERIFY(tema.edit());
        QVERIFY(tema.setFieldText("Nazvanie", "changed"));
        QVERIFY(glava.next());   // the change is stored before the master moves
        QVERIFY(tema.append());  // untouched: dropped when the master moves
        QVERIFY(glava.first());
        // Still the three topics of init(): the changed one was updated in place and the begun one
        // left no row behind.
        QCOMPARE(count("Tema"), 3);
        QVERIFY(tema.locate("Nazvanie", {"changed"}));
    }

    // The detail shows the rows of the master's current row as stored: a
    // master row whose link value changes with a post takes its details with
    // it, a pending detail change being stored first.
    void detailFollowsMasterPost_data() {
        QTest::addColumn<bool>("newMaster");
        QTest::newRow("changed number") << false;
        QTest::newRow("new master row") << true;
    }
    // In both cases the master ends on a row numbered 2, so the detail must switch to b1. In the
    // first case chapter 1 itself is renumbered; in the second a third chapter is added that
    // shares the number of an existing one.
    void detailFollowsMasterPost() {
        QFETCH(bool, newMaster);
        Dataset glava(c.get()), tema(c.get());
        glava.setTable("Glava");
        tema.setTable("Tema");
        tema.setMaster(&glava, "Nomer", "NomerGlavy");
        tema.setOrderFields("NomerGlavy");
        int scrolls = 0;
        tema.afterScroll = [&](Dataset&) { ++scrolls; };
        QVERIFY(glava.open());
        QVERIFY(tema.open());
        QCOMPARE(tema.recordCount(), 2);
        if (newMaster) {
            QVERIFY(glava.append());
            // The new chapter has no number yet, so there is nothing for topics to match.
            QCOMPARE(tema.recordCount(), 0);
        } else {
            QVERIFY(tema.edit());
            QVERIFY(tema.setFieldText("Nazvanie", "pending"));
        }
        // No call to edit() is needed, as setting a field on a row being browsed starts the edit.
        QVERIFY(glava.setFieldText("Nomer", "2"));
        // Reset here so that only the reload caused by the post is counted.
        scrolls = 0;
        QVERIFY(glava.post());
        QCOMPARE(tema.recordCount(), 1);
        QCOMPARE(tema.fieldText("Nazvanie"), QString("b1"));
        QCOMPARE(tema.state(), Dataset::State::Browse);
        QCOMPARE(scrolls, 1);
        // The renamed topic still belongs to chapter 1 and is no longer in the view, so a look at
        // the table is the only way to see that it was stored before the reload.
        if (!newMaster) {
            auto other = f->connection();
            QVERIFY(other->open());
            tb::Statement st =
                other->prepare("SELECT count(*) FROM Tema WHERE Nazvanie = 'pending'");
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toInt(), 1);
        }
        // A post that leaves the link value as it was does not reload.
        QVERIFY(glava.setFieldText("Nazvanie", "Другая"));
        // The next post changes only the name, so any call of the hook from here on would mean a
        // needless reload.
        scrolls = 0;
        QVERIFY(glava.post());
        QCOMPARE(scrolls, 0);
    }

    // Two programs on one file: a change goes only into the row that this
    // view read. Another program's delete, its change, or its delete
    // followed by a new row that the engine gives the same key, make the
    // post a conflict that stores nothing.
    void postStoresOnlyIntoTheRowItRead_data() {
        QTest::addColumn<QString>("elsewhere");  // SQL run by the other program
        QTest::addColumn<QString>("message");
        // The fields of a row are joined by "|" with NULL as nothing: "8|1||4||4" is student 8,
        // chapter 1, Tur1 empty, Tur2 4, Tur3 empty, Itog 4.
        QTest::addColumn<QString>("stored");  // Results afterwards
        QTest::addColumn<int>("shownRows");
        QTest::newRow("deleted") << "DELETE FROM Results"
                                 << "удалена другой программой"
                                 << "" << 0;
        // A key alone does not prove that a row is the same one. An update by key would put the
        // results of student 7 into the row of student 8, so this must be reported as a deletion.
        // The view then shows no row, since the new one belongs to another master.
        QTest::newRow("deleted, key given to another student's row")
            << "DELETE FROM Results; INSERT INTO Results (id_name, NomerGlavy, Tur2, Itog) "
               "VALUES (8, 1, 4, 4)"
            << "удалена другой программой"
            << "8|1||4||4" << 0;
        QTest::newRow("changed") << "UPDATE Results SET Tur2 = 4, Itog = 4"
                                 << "изменена другой программой"
                                 << "7|1||4||4" << 1;
    }
    void postStoresOnlyIntoTheRowItRead() {
        QFETCH(QString, elsewhere);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(int, shownRows);
        QVERIFY(f->exec("INSERT INTO Users (id, Name) VALUES (7, 'Первый'), (8, 'Второй')"));
        QVERIFY(f->exec("INSERT INTO Results (id_name, NomerGlavy) VALUES (7, 1)"));
        Dataset users(c.get()), results(c.get());
        users.setTable("Users");
        results.setTable("Results");
        results.setMaster(&users, "id", "id_name");
        QVERIFY(users.open());
        QVERIFY(results.open());
        QCOMPARE(results.recordCount(), 1);
        // Kept for comparison with the key of the row that the other program adds. rowKey() counts
        // rows from 0, unlike recNo().
        const qint64 key = results.rowKey(0);

        auto other = f->connection();
        QVERIFY(other->open());
        // The statements are run one at a time, and each is copied because the INSERT may be
        // rewritten below.
        for (QString sql : elsewhere.split("; ")) {
            // A server never gives a key again by itself; the other program
            // gives it explicitly there, to the same effect.
            if (tbtest::onServer() && sql.startsWith("INSERT"))
                sql.replace("(id_name", "(rowid, id_name")
                    .replace("VALUES (", QStringLiteral("VALUES (%1, ").arg(key));
            QVERIFY2(other->exec(sql), qPrintable(other->error()));
        }
        // Makes sure that the case is the one intended: if the new row had a different key, the
        // conflict would be found for a simpler reason and the test would prove little.
        if (elsewhere.contains("INSERT")) {
            tb::Statement st = other->prepare("SELECT max(rowid) FROM Results");
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toLongLong(), key);  // the engine reused the key
        }

        QVERIFY(results.edit());
        // Writing just the changed fields over the other program's update would give "7|1|3|4||3",
        // a mix of two programs' results. The stored row must stay "7|1||4||4".
        QVERIFY(results.setFieldInt("Tur1", 3));
        QVERIFY(results.setFieldInt("Itog", 3));
        QVERIFY(!results.post());
        QVERIFY2(results.error().contains(message), qPrintable(results.error()));
        // A refused post must also end the transaction it began, or the connection would go on
        // holding it.
        QVERIFY(!c->inTransaction());
        // The row is shown as stored now, or gone; nothing is in editing.
        QCOMPARE(results.state(), Dataset::State::Browse);
        QCOMPARE(results.recordCount(), shownRows);
        // Tur2 came from the other program, so seeing 4 here proves that the row was read again
        // after the conflict.
        if (shownRows)
            QCOMPARE(results.fieldText("Tur2"), QString("4"));

        QStringList rows;
        tb::Statement st = other->prepare(
            "SELECT id_name, NomerGlavy, Tur1, Tur2, Tur3, Itog FROM Results ORDER BY rowid");
        while (st.next()) {
            QStringList r;
            for (int i = 0; i < 6; ++i)
                r << st.value(i).toString();
            rows << r.join('|');
        }
        QCOMPARE(rows.join('\n'), stored);
    }

    // An edit that writes nothing still finds out that its row is gone.
    void unchangedEditOfADeletedRow() {
        Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        QVERIFY(f->exec("DELETE FROM Glava WHERE Nomer = 1"));
        // Setting the value the field already has starts an edit in which nothing differs, so
        // there is nothing to write and the missing row has to be noticed in some other way.
        QVERIFY(glava.setFieldText("Nazvanie", glava.fieldText("Nazvanie")));
        QVERIFY(!glava.post());
        QVERIFY2(glava.error().contains("удалена другой программой"), qPrintable(glava.error()));
        QCOMPARE(glava.state(), Dataset::State::Browse);
        // The view drops the lost row by itself and stands on the remaining chapter 2.
        QCOMPARE(glava.recordCount(), 1);
        QCOMPARE(glava.fieldText("Nomer"), QString("2"));
    }

    // Deleting likewise deletes only the row read; a row already deleted
    // elsewhere is simply gone from the view.
    void removeDeletesOnlyTheRowItRead_data() {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("storedRows");
        QTest::newRow("unchanged") << "" << true << 2;
        QTest::newRow("deleted elsewhere") << "DELETE FROM Glava WHERE Nomer = 1" << true << 1;
        QTest::newRow("changed elsewhere")
            << "UPDATE Glava SET Nazvanie = 'Новая' WHERE Nomer = 1" << false << 2;
    }
    void removeDeletesOnlyTheRowItRead() {
        QFETCH(QString, elsewhere);
        QFETCH(bool, removed);
        QFETCH(int, storedRows);
        Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        if (!elsewhere.isEmpty()) {
            auto other = f->connection();
            QVERIFY(other->open());
            QVERIFY(other->exec(elsewhere));
        }
        // A row that the other program has already deleted counts as success, because the caller
        // wanted it gone. A changed row is refused, since the user has not seen what would be
        // deleted.
        QCOMPARE(glava.remove(), removed);
        QCOMPARE(glava.recordCount(), removed ? 1 : 2);
        if (!removed) {
            QVERIFY2(glava.error().contains("изменена другой программой"),
                     qPrintable(glava.error()));
            // After the refusal the view shows the row as it is stored now, so a second attempt
            // would be made with the new name in sight.
            QCOMPARE(glava.fieldText("Nazvanie"), QString("Новая"));
        }
        QCOMPARE(count("Glava"), removed && elsewhere.isEmpty() ? 1 : storedRows);
    }

    // A deferred field is read at the first look at a row's value, not at
    // opening: what another program stored before that look shows.
    void deferredFieldReadWhenLookedAt() {
        QVERIFY(
            f->exec("INSERT INTO Users (id, Name, Pass) VALUES (1, 'Первый', 'a'), "
                    "(2, 'Второй', 'b'), (3, 'Третий', NULL), (4, 'Четвёртый', 'd')"));
        Dataset users(c.get());
        users.setTable("Users");
        // The list is read without regard to case or surrounding spaces, so this names the column
        // Pass.
        users.setDeferredFields(" pass ");
        QVERIFY(users.open());
        auto other = f->connection();
        QVERIFY(other->open());
        // One statement changes both columns, so the old name next to the new password shows that
        // they were read at different times.
        QVERIFY(other->exec("UPDATE Users SET Name = 'Иной', Pass = 'a2' WHERE id = 1"));
        // The names were read at opening, the passwords only now.
        QCOMPARE(users.fieldText("Name"), QString("Первый"));
        QCOMPARE(users.fieldText("Pass"), QString("a2"));
        // displayValue() and valueAt() count rows from 0 and can read the deferred field of a row
        // that is not current.
        QCOMPARE(users.displayValue(1, users.fieldIndex("Pass")).toString(), QString("b"));
        // A stored NULL must come out as a null value once it is read, not as a failed read.
        QVERIFY(users.valueAt(2, users.fieldIndex("Pass")).isNull());
        QVERIFY(users.readCurrentRow());
        // Read once: a later change elsewhere is not seen, as for any field.
        QVERIFY(other->exec("UPDATE Users SET Pass = 'a3' WHERE id = 1"));
        QCOMPARE(users.fieldText("Pass"), QString("a2"));
        // A row deleted elsewhere before its look cannot be read.
        QVERIFY(other->exec("DELETE FROM Users WHERE id = 4"));
        // Moving does not read the deferred field, so it succeeds on a row that is already gone;
        // only the next line finds out.
        QVERIFY(users.last());
        QVERIFY(!users.readCurrentRow());
        QVERIFY2(users.error().contains("удалена другой программой"), qPrintable(users.error()));
        QCOMPARE(users.fieldText("Pass"), QString());
    }

    // A change or a deletion through a view with a deferred field stores
    // against the whole row as stored, as without one.
    void deferredFieldInStores_data() {
        QTest::addColumn<QString>("elsewhere");  // run by another program after opening
        QTest::addColumn<bool>("remove");        // else: a change of Name
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("stored");  // Users afterwards
        QTest::newRow("change") << "" << false << true << "1|Новое|p";
        // The view had not yet read the password when it changed, so there is no conflict: the new
        // name is stored and the other program's 'q' survives. deferredFieldChangedAfterItsLook()
        // has the opposite order and the opposite result.
        QTest::newRow("change, password changed before the edit")
            << "UPDATE Users SET Pass = 'q'" << false << true << "1|Новое|q";
        QTest::newRow("change, row deleted") << "DELETE FROM Users" << false << false << "";
        QTest::newRow("deletion") << "" << true << true << "";
        // As in removeDeletesOnlyTheRowItRead(), deleting a row that is already gone succeeds.
        QTest::newRow("deletion, row deleted already") << "DELETE FROM Users" << true << true << "";
    }
    void deferredFieldInStores() {
        QFETCH(QString, elsewhere);
        QFETCH(bool, remove);
        QFETCH(bool, done);
        QFETCH(QString, stored);
        QVERIFY(f->exec("INSERT INTO Users (id, Name, Pass) VALUES (1, 'Первый', 'p')"));
        Dataset users(c.get());
        users.setTable("Users");
        users.setDeferredFields("Pass");
        QVERIFY(users.open());
        auto other = f->connection();
        QVERIFY(other->open());
        if (!elsewhere.isEmpty())
            QVERIFY(other->exec(elsewhere));
        if (remove) {
            QCOMPARE(users.remove(), done);
        } else {
            QVERIFY(users.edit());
            QVERIFY(users.setFieldText("Name", "Новое"));
            QCOMPARE(users.post(), done);
            // The message must speak of a deleted row even though one of its fields had never been
            // read.
            if (!done)
                QVERIFY2(users.error().contains("удалена другой программой"),
                         qPrintable(users.error()));
        }
        QCOMPARE(users.state(), Dataset::State::Browse);
        QStringList rows;
        tb::Statement st = other->prepare("SELECT id, Name, Pass FROM Users");
        while (st.next())
            rows << QStringList{st.value(0).toString(), st.value(1).toString(),
                                st.value(2).toString()}
                        .join('|');
        QCOMPARE(rows.join('\n'), stored);
        // Whether the change was stored, the row deleted, or the loss found by the post, the view
        // must agree with the table afterwards.
        QCOMPARE(users.recordCount(), stored.isEmpty() ? 0 : 1);
    }

    // The password read with the edit guards the store: changed elsewhere
    // after it was read, the row is not overwritten.
    void deferredFieldChangedAfterItsLook() {
        QVERIFY(f->exec("INSERT INTO Users (id, Name, Pass) VALUES (1, 'Первый', 'p')"));
        Dataset users(c.get());
        users.setTable("Users");
        users.setDeferredFields("Pass");
        QVERIFY(users.open());
        // This look fixes 'p' as the password that the view has read; from here on a different
        // stored value is a conflict.
        QCOMPARE(users.fieldText("Pass"), QString("p"));
        QVERIFY(f->exec("UPDATE Users SET Pass = 'q'"));
        QVERIFY(users.setFieldText("Name", "Новое"));
        QVERIFY(!users.post());
        QVERIFY2(users.error().contains("изменена другой программой"), qPrintable(users.error()));
        // The whole row is read again, so the new password appears and the name typed here is
        // given up.
        QCOMPARE(users.fieldText("Pass"), QString("q"));
        QCOMPARE(users.fieldText("Name"), QString("Первый"));
    }

    // A post inside an open scope joins it: rolled back with it, and the
    // view then shows the row in editing again rather than as stored.
    void postJoinsOpenScope_data() {
        QTest::addColumn<bool>("newRow");
        QTest::newRow("new row") << true;
        QTest::newRow("changed row") << false;
    }
    // Storing inside someone else's transaction is provisional: post() reports success and the
    // view goes to Browse, but the row must return to editing if the scope ends without a commit,
    // or the user's input would be lost.
    void postJoinsOpenScope() {
        QFETCH(bool, newRow);
        Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        {
            // Nothing commits this scope, so leaving the block rolls it back together with the
            // post made inside.
            tb::Transaction scope(*c);
            QVERIFY(scope.isActive());
            QVERIFY(newRow ? glava.append() : glava.edit());
            QVERIFY(glava.setFieldText("Nazvanie", "в транзакции"));
            QVERIFY2(glava.post(), qPrintable(glava.error()));
            QCOMPARE(glava.state(), Dataset::State::Browse);
        }
        QCOMPARE(count("Glava"), 2);
        {
            // For a changed row the count is 2 whether or not the change was stored, so the new
            // name is searched for as well. The inner block closes this connection before the view
            // posts again.
            auto other = f->connection();
            QVERIFY(other->open());
            tb::Statement st = other->prepare("SELECT count(*) FROM Glava WHERE Nazvanie = ?");
            st.bind(1, QString("в транзакции"));
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toInt(), 0);
        }

        // The state is the one from before the post, so the next post() inserts a new row or
        // updates the old one as first intended.
        QCOMPARE(glava.state(), newRow ? Dataset::State::Insert : Dataset::State::Edit);
        QCOMPARE(glava.fieldText("Nazvanie"), QString("в транзакции"));
        // The new row counts as begun again after the rollback, so it is left out of the total
        // once more.
        QCOMPARE(glava.recordCount(), 2);
        QVERIFY2(glava.post(), qPrintable(glava.error()));  // stored now, on its own
        QCOMPARE(count("Glava"), newRow ? 3 : 2);
        glava.cancel();
    }

    // A master move stores a pending detail row and the master's row in one
    // transaction: when the master's row is refused, neither is stored.
    void masterMoveStoresDetailAndMasterTogether() {
        Dataset glava(c.get()), tema(c.get());
        glava.setTable("Glava");
        tema.setTable("Tema");
        tema.setMaster(&glava, "Nomer", "NomerGlavy");
        QVERIFY(glava.open());
        QVERIFY(tema.open());
        // Refuses the master's row by cancelling its edit and returning false, which makes
        // glava.next() fail.
        glava.beforePost = [](Dataset& d) {
            d.cancel();
            return false;
        };
        QVERIFY(glava.edit());
        QVERIFY(glava.setFieldText("Nazvanie", "отказ"));
        QVERIFY(tema.append());
        QVERIFY(tema.setFieldText("Nazvanie", "новая тема"));
        QVERIFY(!glava.next());
        // The detail row must not be left stored on its own when the master's row is refused, so
        // the table still has its three topics.
        QCOMPARE(count("Tema"), 3);
        // The refused move costs no input: the new topic is still being added, with its text, and
        // can be stored by the next attempt.
        QCOMPARE(tema.state(), Dataset::State::Insert);
        QCOMPARE(tema.fieldText("Nazvanie"), QString("новая тема"));
        glava.beforePost = nullptr;
        QVERIFY(glava.next());  // both are stored now
        QCOMPARE(count("Tema"), 4);
    }

    // A detail that cannot be read again when its master moves (the file is
    // locked by another program) keeps its rows and the error, says so
    // through the master, and takes no new row until it is read.
    void failedDetailReloadKeepsRows() {
        Dataset glava(c.get()), tema(c.get());
        glava.setTable("Glava");
        tema.setTable("Tema");
        tema.setMaster(&glava, "Nomer", "NomerGlavy");
        QVERIFY(glava.open());
        QVERIFY(tema.open());
        QCOMPARE(tema.recordCount(), 2);
        // The rows of chapter 1 are noted before the lock, to compare with what the view still
        // shows after the failed reload.
        const QString firstTopic = tema.fieldText("Nazvanie");
        auto other = f->connection();
        QVERIFY(other->open());
        // The lock lasts until the COMMIT below, as the other connection keeps its transaction
        // open.
        QVERIFY(tbtest::holdTableLocked(*other, "Tema"));
        QVERIFY(other->exec("INSERT INTO Glava (Nomer) VALUES (9)"));
        // Shortens the wait for the lock, so that the reload gives up quickly and the test does
        // not stall.
        c->setBusyTimeout(50);

        // The failure happens in the detail while the caller moved the master, so it is reported
        // by a signal of the master that carries the message.
        QSignalSpy failed(&glava, &Dataset::followFailed);
        QVERIFY(glava.next());  // the master moves all the same
        QCOMPARE(glava.recNo(), 2);
        QCOMPARE(failed.count(), 1);
        const QString error = failed[0][0].toString();
        QVERIFY2(error.contains("занята другой программой"), qPrintable(error));
        QCOMPARE(tema.error(), error);
        QVERIFY(tema.isStale());
        // The two topics still shown belong to chapter 1 although the master is on chapter 2,
        // which is why the view calls itself stale.
        QCOMPARE(tema.recordCount(), 2);
        QCOMPARE(tema.fieldText("Nazvanie"), firstTopic);
        // While the rows shown and the master's row do not belong together, a new topic is
        // refused.
        QVERIFY(!tema.append());
        QCOMPARE(tema.recordCount(), 2);

        QVERIFY(other->exec("COMMIT"));
        // The lock is gone, but here it is refresh() that brings the detail into line with chapter
        // 2 and clears the stale mark.
        QVERIFY(tema.refresh());
        QVERIFY(!tema.isStale());
        QCOMPARE(tema.recordCount(), 1);
        QCOMPARE(tema.fieldText("Nazvanie"), QString("b1"));
        QVERIFY(tema.append());
    }

    void failedRefreshKeepsRows() {
        Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        // Moves off the first row, so that a view falling back to the start after the failure
        // would be noticed.
        QVERIFY(glava.next());
        auto other = f->connection();
        QVERIFY(other->open());
        QVERIFY(tbtest::holdTableLocked(*other, "Glava"));
        QVERIFY(other->exec("INSERT INTO Glava (Nomer) VALUES (9)"));
        c->setBusyTimeout(50);
        // Here the failure goes straight to the caller, since the view itself was asked to read;
        // rows and position must survive it.
        QVERIFY(!glava.refresh());
        QVERIFY2(glava.error().contains(tbtest::lockTimeoutText()), qPrintable(glava.error()));
        QCOMPARE(glava.recordCount(), 2);
        QCOMPARE(glava.recNo(), 2);
        QVERIFY(other->exec("ROLLBACK"));
    }

    void beforePostRefuses() {
        Dataset tema(c.get());
        tema.setTable("Tema");
        // The hook cancels the new row itself, so after the refusal the view is browsing the three
        // stored rows with nothing left to edit.
        tema.beforePost = [](Dataset& d) {
            d.cancel();
            return false;
        };
        QVERIFY(tema.open());
        QVERIFY(tema.append());
        QVERIFY(tema.setFieldText("Nazvanie", "x"));
        QVERIFY(!tema.post());
        QCOMPARE(tema.state(), Dataset::State::Browse);
        QCOMPARE(tema.recordCount(), 3);
        QCOMPARE(count("Tema"), 3);
    }

    void nonNumberIntoWholeNumberFieldRefused() {
        Dataset tema(c.get());
        tema.setTable("Tema");
        QVERIFY(tema.open());
        QVERIFY(tema.append());
        // Any text is accepted while editing; whether it suits the column is checked by post().
        // That lets a half-typed number stand in the field for the time being.
        QVERIFY(tema.setFieldText("Nomer", "12a"));
        QVERIFY(tema.setFieldText("Nazvanie", "x"));
        QVERIFY(!tema.post());
        // The message names the field and says that a whole number is wanted, so the user can find
        // the wrong entry.
        QVERIFY(tema.error().contains("Nomer"));
        QVERIFY(tema.error().contains("целое число"));
        QCOMPARE(tema.state(), Dataset::State::Insert);  // nothing lost
        QCOMPARE(tema.fieldText("Nomer"), QString("12a"));
        QCOMPARE(count("Tema"), 3);
        QVERIFY(!tema.first());  // leaving fails too; the row stays
        QCOMPARE(tema.state(), Dataset::State::Insert);
        // Spaces around a number are harmless: " 7 " is stored and read back as 7.
        QVERIFY(tema.setFieldText("Nomer", " 7 "));
        QVERIFY(tema.post());
        QCOMPARE(tema.fieldText("Nomer"), QString("7"));
        // Empty text clears a whole-number field.
        QVERIFY(tema.setFieldText("Nomer", ""));
        QVERIFY(tema.post());
        QVERIFY(tema.isNull("Nomer"));
        // Checked in the table too, because the cleared number has to be stored as NULL and not as
        // empty text or 0.
        QCOMPARE(count("Tema WHERE Nomer IS NULL AND Nazvanie = 'x'"), 1);
    }

    // On a server the rows' values are converted when a row is first looked
    // at: rows begun, stored and deleted before any look keep every other
    // row's values in its place.
    void rowsShowTheirValuesWhenLookedAtLate() {
        Dataset tema(c.get());
        tema.setTable("Tema");
        QVERIFY(tema.open());
        QVERIFY(tema.insert());  // a begun row before the first one
        QVERIFY(tema.setFieldText("Nazvanie", "new"));
        QVERIFY(tema.setFieldText("NomerGlavy", "1"));
        QVERIFY(tema.post());
        // The order is now new, b1, a2, a1, so row 3 is a2.
        QVERIFY(tema.setRecNo(3));
        QVERIFY(tema.remove());  // a2, never looked at before
        const int field = tema.fieldIndex("Nazvanie");
        // Three rows remain: new, b1, a1. The calls below count from 0, and a slip in matching
        // converted values to rows would show up as a neighbour's name.
        QCOMPARE(tema.visibleRowCount(), 3);
        QCOMPARE(tema.valueAt(0, field).toString(), QString("new"));
        QCOMPARE(tema.valueAt(1, field).toString(), QString("b1"));
        QCOMPARE(tema.displayValue(2, field).toString(), QString("a1"));
        QVERIFY(tema.locate("Nazvanie", {"b1"}));
        QCOMPARE(tema.recNo(), 2);
        QVERIFY(tema.setFieldText("Nazvanie", "b2"));
        QVERIFY(tema.last());  // stores the change of a row looked at late
        // The file name is part of the condition, so the test fails if the change went to another
        // row or spoiled the fields that were not edited.
        QCOMPARE(count("Tema WHERE Nazvanie = 'b2' AND File = '\\b1.htm'"), 1);
        QCOMPARE(tema.fieldText("File"), QString("\\a1.htm"));
        QCOMPARE(count("Tema WHERE Nazvanie = 'a2'"), 0);
    }

    // cancel() must bring back the value read from the table, even though the edit was started by
    // setting a field and not by edit().
    void cancelEditRestores() {
        Dataset tema(c.get());
        tema.setTable("Tema");
        QVERIFY(tema.open());
        const QString before = tema.fieldText("Nazvanie");
        QVERIFY(tema.setFieldText("Nazvanie", "zzz"));
        tema.cancel();
        QCOMPARE(tema.fieldText("Nazvanie"), before);
    }

    void removeDeletesRow() {
        Dataset tema(c.get());
        tema.setTable("Tema");
        QVERIFY(tema.open());
        QVERIFY(tema.setRecNo(2));
        QVERIFY(tema.remove());
        QCOMPARE(tema.recordCount(), 2);
        QCOMPARE(count("Tema"), 2);
        // The total alone would also be right if a neighbouring row had been deleted, so the name
        // is checked too.
        QCOMPARE(count("Tema WHERE Nazvanie = 'a2'"), 0);
    }

    // A view works on the rows it read when opened. What others add shows only after refresh(),
    // which takes the count from 3 to 4.
    void staticCursorDoesNotSeeOthers() {
        Dataset tema(c.get());
        tema.setTable("Tema");
        QVERIFY(tema.open());
        QVERIFY(f->exec("INSERT INTO Tema (NomerGlavy, Nazvanie) VALUES (1, 'new')"));
        QCOMPARE(tema.recordCount(), 3);
        QVERIFY(tema.refresh());
        QCOMPARE(tema.recordCount(), 4);
    }

    void queryParameters_data() {
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<int>("tests");
        QTest::newRow("chapter 1") << "1" << 3;
        // The chapter comes as text. Empty text must find nothing; in particular it must not match
        // the question whose chapter is NULL.
        QTest::newRow("no value") << "" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("no such chapter") << "9" << 0;
    }
    void queryParameters() {
        QFETCH(QString, chapter);
        QFETCH(int, tests);
        // Chapter 1 has four questions in three tests, as level 1 variant 1 has two. The level 2
        // row is inserted first so that the sorting can be seen.
        QVERIFY(
            f->exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
                    "(1,2,1,1,'A'),(1,1,2,1,'B'),(1,1,1,1,'C'),(1,1,1,2,'D'),(2,1,1,1,'E'),"
                    "(NULL,1,1,1,'A')"));
        Dataset q(c.get());
        tb::setTestsOfChapterQuery(q, chapter);
        QVERIFY(q.open());
        QCOMPARE(q.recordCount(), tests);
        if (tests == 3) {
            QCOMPARE(q.fieldCount(), 3);
            QCOMPARE(q.fieldName(0), QString("NomerGlavy"));
            QStringList got;
            for (q.first(); !q.eof(); q.next())
                got << q.fieldText("uroven") + "." + q.fieldText("VARIANT");
            // One entry for each test, not for each question, ordered by level and then by
            // variant.
            QCOMPARE(got, (QStringList{"1.1", "1.2", "2.1"}));
        }
        Dataset qt(c.get());
        tb::setQuestionsOfTestQuery(qt, chapter, "1", "1");
        QVERIFY(qt.open());
        // Level 1, variant 1 of chapter 1 has the questions answered C and D.
        QCOMPARE(qt.recordCount(), tests ? 2 : 0);
        // The view is still open with the previous query; setting another and opening it again
        // replaces its rows.
        tb::setQuestionsOfLevelQuery(qt, chapter, "1");
        QVERIFY(qt.open());
        // All variants of level 1 together: one question in variant 2 and two in variant 1.
        QCOMPARE(qt.recordCount(), tests ? 3 : 0);
        QVERIFY(!qt.edit());  // query views are read only
    }

    void connectionGoingFirstLeavesViewsSafe() {
        auto conn = f->connection();
        // Held by pointers so that the connection can be destroyed first, the reverse of the usual
        // order.
        auto glava = std::make_unique<Dataset>(conn.get());
        glava->setTable("Glava");
        QVERIFY(glava->open());
        conn.reset();
        // The view has to learn that its connection is gone; a later open() then fails with a
        // message instead of using a dangling pointer.
        QVERIFY(!glava->isOpen());
        QVERIFY(!glava->open());
        QVERIFY(!glava->error().isEmpty());
        glava.reset();  // must not touch the connection that is gone
    }

    void closingConnectionClosesViews() {
        Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        // Closing differs from destroying: the connection object stays, so the views lose their
        // rows but can be opened again.
        c->close();
        QVERIFY(!glava.isOpen());
        QCOMPARE(glava.fieldText("Nomer"), QString());
        // Opening a view opens its connection again.
        QVERIFY(glava.open());
        // The view opened the connection on its own, so callers need not do it before opening a
        // view.
        QVERIFY(c->isOpen());
    }
};

// Runs with a plain application object and no windows. The moc file is included below because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstDataset)
#include "tst_dataset.moc"
