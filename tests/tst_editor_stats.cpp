/*
 * Fills a textbook database, opens it in the editor, clicks the statistics button and reads back
 * the grid and charts that appear. Attempts are stored with tb::storeAttempt over a connection
 * that closes before the editor is shown, so the window has to find them in the file. One test
 * drops the attempt tables first and expects a message in place of the window. The countScale test
 * calls the axis arithmetic directly and needs no editor.
 */
#include <QtTest>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QValueAxis>

#include "common/results/attemptlog.h"
#include "common/widgets/pageviewer.h"
#include "editor/windows/Unit1.h"
#include "editor/windows/statswindow.h"
#include "tst_editor_helpers.h"

class TstEditorStats : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls a static initMain before it constructs the QApplication, so the web
    // engine's environment is already prepared when the application starts.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:

    // Chapter 1 has three questions; the first is answered twelve times
    // (right by the six best attempts), the second twice, the third never.
    void windowShowsTheChaptersQuestions() {
        edtest::Editor e;
        QVERIFY(e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы')"));
        QVERIFY(
            e.folder.exec("INSERT INTO Test (id, NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                          "VALUES (1, 1, 1, 1, 1, 'A'), (2, 1, 1, 1, 2, 'B'), "
                          "(3, 1, 2, 1, 1, 'C')"));
        {
            // The inner block closes this connection before the editor opens the same file.
            auto c = e.folder.connection();
            QVERIFY(c->open());
            QString error;
            // One transaction holds all twelve attempts, and the rows become visible to the
            // editor's connection with the commit after the loop.
            QVERIFY(c->begin());
            for (int i = 0; i < 12; ++i) {
                tb::Attempt a;
                a.studentId = i + 1;
                a.taken = QDateTime(QDate(2026, 3, 1), QTime(9, i));
                a.chapter = 1;
                a.level = 1;
                a.variant = 1;
                a.percent = 10 * i;
                // The total follows the number of answers stored below: two for the first two
                // attempts, which also answer question 2, and one for the others.
                a.total = i < 2 ? 2 : 1;
                // An answer is the question's number, the letter given and the right letter.
                // Attempts 6 to 11 give A and attempts 0 to 5 give D, so six of twelve are right,
                // and those six also have the highest percents.
                a.answers = {{1, i >= 6 ? "A" : "D", "A"}};
                if (i < 2)
                    a.answers.push_back({2, "B", "B"});
                QVERIFY(tb::storeAttempt(*c, a, &error));
            }
            QVERIFY(c->commit());
        }
        edtest::Window* w = e.show();
        QVERIFY(w);
        QVERIFY(e.open());
        QVERIFY(w->btnStats->isEnabled());
        w->btnStats->click();
        TFormStats* s = w->form->findChild<TFormStats*>();
        QVERIFY(s);
        QVERIFY(s->isVisible());
        QCOMPARE(s->windowTitle(), QStringLiteral("Статистика вопросов"));
        QVERIFY(s->lblChapter->text().contains(QStringLiteral("Пределы")));

        QAbstractItemModel* m = s->gridStats->model();
        QCOMPARE(m->rowCount(), 3);
        // Reads through the grid's own model by row position, so after a sort the same call
        // returns the cells in the new order.
        const auto cell = [&](int r, int c) { return m->index(r, c).data().toString(); };
        QCOMPARE(cell(0, TFormStats::ColAnswered), QStringLiteral("12"));
        // 6 right of 12 gives 50 %, and the six wrong answers were all D, hence "D (6)" below.
        QCOMPARE(cell(0, TFormStats::ColShareRight), QStringLiteral("50 %"));
        QCOMPARE(cell(0, TFormStats::ColCommonWrong), QStringLiteral("D (6)"));
        // The six best attempts were all right and the six worst all wrong, which gives the full
        // 1.00. The text is built with QLocale because the decimal separator depends on the
        // machine.
        QCOMPARE(cell(0, TFormStats::ColDiscrimination), QLocale().toString(1.0, 'f', 2));
        QCOMPARE(cell(0, TFormStats::ColNote), QString());
        QCOMPARE(cell(1, TFormStats::ColShareRight), QStringLiteral("100 %"));
        // Both answers to question 2 were right, but two are too few to judge by, so the note
        // appears beside the 100 %. Twelve answers to question 1 leave its note empty.
        QCOMPARE(cell(1, TFormStats::ColNote), TFormStats::tooFewText());
        QCOMPARE(cell(2, TFormStats::ColAnswered), QStringLiteral("0"));
        QCOMPARE(cell(2, TFormStats::ColNote), TFormStats::tooFewText());

        // Sorting by the share of right answers puts the never answered
        // question first and the one always right last.
        s->gridStats->sortByColumn(TFormStats::ColShareRight, Qt::AscendingOrder);
        QCOMPARE(cell(0, TFormStats::ColAnswered), QStringLiteral("0"));
        QCOMPARE(cell(2, TFormStats::ColShareRight), QStringLiteral("100 %"));
        s->gridStats->sortByColumn(TFormStats::ColAnswered, Qt::DescendingOrder);
        QCOMPARE(cell(0, TFormStats::ColAnswered), QStringLiteral("12"));

        // One bar per question, and per level taken, passed, with a mark.
        auto* q = qobject_cast<QBarSeries*>(s->chartQuestions->chart()->series().value(0));
        QVERIFY(q);
        QCOMPARE(q->barSets().value(0)->count(), 3);
        QCOMPARE(q->barSets().value(0)->at(0), 50.0);
        QCOMPARE(q->barSets().value(0)->at(1), 100.0);
        auto* l = qobject_cast<QBarSeries*>(s->chartLevels->chart()->series().value(0));
        QVERIFY(l);
        // The three sets are taken, passed and with a mark, and the index within a set is the
        // level: at(0) is level 1 and at(1) is level 2, which has a question but no attempts.
        QCOMPARE(l->barSets().size(), 3);
        QCOMPARE(l->barSets()[0]->at(0), 12.0);  // level 1 taken twelve times
        QCOMPARE(l->barSets()[0]->at(1), 0.0);
    }

    // The counts' axis marks whole numbers only (two attempts once gave the
    // marks 0, 0, 1, 1, 2), and each question's bar keeps its whole label
    // while the bars are few enough to label.
    // A textbook without the attempt log has no answers to count: the
    // button says so, and nothing is added to the file.
    void withoutTheAttemptLog() {
        edtest::Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы')");
        for (const char* table : {"AttemptAnswers", "Attempts", "SchemaVersion"})
            QVERIFY(e.folder.exec(QStringLiteral("DROP TABLE \"%1\"").arg(table)));
        edtest::Window* w = e.show();
        QVERIFY(w);
        {
            tb::Dialogs::Script s;
            // Answers are queued before the click because the dialogs open inside it. The pending
            // count must then be 0, which proves that the file, password and confirmation prompts
            // all came up. The confirmation is declined, yet the textbook must still be connected.
            s.answerOpenFile(e.folder.dbPath()).answerPassword("").answerConfirm(false);
            w->btnMDBLoad->click();
            QCOMPARE(s.pending(), 0);
        }
        QVERIFY(e.connectedState());
        tb::Dialogs::Script s;
        w->btnStats->click();
        QCOMPARE(
            s.messages(),
            QStringList{"В учебнике нет журнала попыток: ответов учеников для статистики нет."});
        QVERIFY(!w->form->findChild<TFormStats*>());
        // Looks in the schema itself, since opening the textbook or asking for statistics must not
        // create the dropped table again.
        QCOMPARE(edtest::scalar(e.folder,
                                "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                "'Attempts'")
                     .toInt(),
                 0);
    }

    void chartsLabelWholly_data() {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("questions");
        QTest::newRow("two attempts") << 2 << 3;
        QTest::newRow("seven attempts") << 7 << 30;
        QTest::newRow("many questions") << 37 << 31;
    }
    // Question i gets i as both its id and its number, through the one bound value ?1. Each
    // attempt answers just question 1, so level 1's count equals the number of attempts.
    void chartsLabelWholly() {
        QFETCH(int, attempts);
        QFETCH(int, questions);
        edtest::Editor e;
        QVERIFY(e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы')"));
        for (int i = 1; i <= questions; ++i)
            QVERIFY(
                e.folder.exec("INSERT INTO Test (id, NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                              "VALUES (?1, 1, 1, 1, ?1, 'A')",
                              {i}));
        {
            auto c = e.folder.connection();
            QVERIFY(c->open());
            QString error;
            for (int i = 0; i < attempts; ++i) {
                tb::Attempt a;
                a.studentId = i + 1;
                a.taken = QDateTime(QDate(2026, 3, 1), QTime(9, 0).addSecs(60 * i));
                a.chapter = 1;
                a.level = 1;
                a.variant = 1;
                a.total = 1;
                a.answers = {{1, "A", "A"}};
                QVERIFY(tb::storeAttempt(*c, a, &error));
            }
        }
        edtest::Window* w = e.show();
        QVERIFY(w);
        QVERIFY(e.open());
        w->btnStats->click();
        TFormStats* s = w->form->findChild<TFormStats*>();
        QVERIFY(s);

        const auto levels = s->chartLevels->chart()->axes(Qt::Vertical);
        QCOMPARE(levels.size(), 1);
        auto* y = qobject_cast<QValueAxis*>(levels[0]);
        QVERIFY(y);
        QCOMPARE(y->min(), 0.0);
        QVERIFY(y->max() >= attempts);
        // Rebuilds the positions of the axis marks for either tick type. Fixed ticks are spread
        // evenly from 0, the minimum checked above, to the maximum: a maximum of 2 with 5 ticks
        // would give 0, 0.5, 1, 1.5 and 2, and the whole number check below would fail on 0.5.
        QVector<double> marks;
        if (y->tickType() == QValueAxis::TicksDynamic) {
            for (double v = y->tickAnchor(); v <= y->max(); v += y->tickInterval())
                marks << v;
        } else {
            for (int i = 0; i < y->tickCount(); ++i)
                marks << y->max() * i / (y->tickCount() - 1);
        }
        // At most ten steps, so eleven marks counting the zero.
        QVERIFY(marks.size() >= 2 && marks.size() <= 11);
        for (double v : marks)
            QVERIFY2(v == std::floor(v), qPrintable(QString::number(v)));

        const auto bars = s->chartQuestions->chart()->axes(Qt::Horizontal);
        QCOMPARE(bars.size(), 1);
        auto* x = qobject_cast<QBarCategoryAxis*>(bars[0]);
        QVERIFY(x);
        QCOMPARE(x->count(), questions);
        QVERIFY(!x->truncateLabels());
        QCOMPARE(x->labelsVisible(), questions <= TFormStats::kMaxLabelledQuestions);
    }

    // The expected steps are 1, 2 or 5 times a power of ten, the smallest that reaches the top in
    // ten steps or fewer, and the maximum is the top rounded up to a whole step. For 21, a step of
    // 2 would need eleven steps, so the step is 5 and the maximum 25. A top of 0 still gets a
    // maximum of 1, so the axis has a length.
    void countScale_data() {
        QTest::addColumn<qint64>("top");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qint64>("step");
        QTest::newRow("none") << qint64(0) << qint64(1) << qint64(1);
        QTest::newRow("one") << qint64(1) << qint64(1) << qint64(1);
        QTest::newRow("ten") << qint64(10) << qint64(10) << qint64(1);
        QTest::newRow("eleven") << qint64(11) << qint64(12) << qint64(2);
        QTest::newRow("twenty-one") << qint64(21) << qint64(25) << qint64(5);
        QTest::newRow("fifty-one") << qint64(51) << qint64(60) << qint64(10);
        QTest::newRow("a school") << qint64(300001) << qint64(350000) << qint64(50000);
        // Above 2147483647, the largest 32-bit int, so the arithmetic has to stay in 64 bits
        // throughout.
        QTest::newRow("beyond int")
            << qint64(3000000001) << qint64(3000000000 + 500000000) << qint64(500000000);
    }
    void countScale() {
        QFETCH(qint64, top);
        QFETCH(qint64, max);
        QFETCH(qint64, step);
        const TFormStats::CountScale scale = TFormStats::countScale(top);
        QCOMPARE(scale.max, max);
        QCOMPARE(scale.step, step);
    }
};

QTEST_MAIN(TstEditorStats)
#include "tst_editor_stats.moc"
