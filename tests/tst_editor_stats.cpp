#include <QtTest>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "common/attemptlog.h"
#include "common/pageviewer.h"
#include "editor/Unit1.h"
#include "editor/statswindow.h"
#include "tst_editor_helpers.h"

class TstEditorStats : public QObject {
    Q_OBJECT
private slots:
    static void initMain() { tb::prepareWebEngineEnvironment(); }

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
            auto c = e.folder.connection();
            QVERIFY(c->open());
            QString error;
            QVERIFY(c->begin());
            for (int i = 0; i < 12; ++i) {
                tb::Attempt a;
                a.studentId = i + 1;
                a.taken = QDateTime(QDate(2026, 3, 1), QTime(9, i));
                a.chapter = 1;
                a.level = 1;
                a.variant = 1;
                a.percent = 10 * i;
                a.total = i < 2 ? 2 : 1;
                a.answers = {{1, i >= 6 ? "A" : "D", "A"}};
                if (i < 2)
                    a.answers.push_back({2, "B", "B"});
                QVERIFY(tb::storeAttempt(*c, a, &error));
            }
            QVERIFY(c->commit());
        }
        TForm1* w = e.show();
        QVERIFY(e.open());
        QVERIFY(w->btnStats->isEnabled());
        w->btnStats->click();
        TFormStats* s = w->findChild<TFormStats*>();
        QVERIFY(s);
        QVERIFY(s->isVisible());
        QCOMPARE(s->windowTitle(), QStringLiteral("Статистика вопросов"));
        QVERIFY(s->lblChapter->text().contains(QStringLiteral("Пределы")));

        QAbstractItemModel* m = s->gridStats->model();
        QCOMPARE(m->rowCount(), 3);
        const auto cell = [&](int r, int c) { return m->index(r, c).data().toString(); };
        QCOMPARE(cell(0, TFormStats::ColAnswered), QStringLiteral("12"));
        QCOMPARE(cell(0, TFormStats::ColShareRight), QStringLiteral("50 %"));
        QCOMPARE(cell(0, TFormStats::ColCommonWrong), QStringLiteral("D (6)"));
        QCOMPARE(cell(0, TFormStats::ColDiscrimination), QLocale().toString(1.0, 'f', 2));
        QCOMPARE(cell(0, TFormStats::ColNote), QString());
        QCOMPARE(cell(1, TFormStats::ColShareRight), QStringLiteral("100 %"));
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
        QCOMPARE(l->barSets().size(), 3);
        QCOMPARE(l->barSets()[0]->at(0), 12.0);  // level 1 taken twelve times
        QCOMPARE(l->barSets()[0]->at(1), 0.0);
    }
};

QTEST_MAIN(TstEditorStats)
#include "tst_editor_stats.moc"
