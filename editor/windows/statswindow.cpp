/*
 * Shows one chapter's question statistics as a sortable table with two bar charts below it.
 * showChapter() loads the figures into stats_, and fillGrid() and fillCharts() then rebuild
 * everything from that one copy, so it can be called again for another chapter. The table reads
 * the model through a sorting proxy: cells carry display text and a separate sort value, and a
 * click on a header reorders the view while the model keeps the chapter's order. The charts follow
 * stats_ directly and don't change with the table's sorting.
 */
#include "editor/windows/statswindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// Sorting goes by this role: numbers as numbers, a missing value first.
constexpr int kSortRole = Qt::UserRole + 1;

// The sort value is kept apart from the text because text would order badly: as strings, "100 %"
// comes before "20 %".
QStandardItem* item(const QString& text, const QVariant& sortValue,
                    Qt::Alignment align = Qt::AlignCenter) {
    auto* it = new QStandardItem(text);
    it->setData(sortValue, kSortRole);
    it->setTextAlignment(align);
    it->setEditable(false);
    return it;
}

// Text that is wholly a number sorts by value, so 9 comes before 10; anything else, including
// empty text, stays a string.
QVariant numberOrText(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(text);
}

// Takes a share from 0 to 1 and rounds to a whole percent: 0.666 becomes "67 %".
QString percentText(double share) {
    return QStringLiteral("%1 %").arg(qRound(share * 100));
}

QChartView* makeChartView(QWidget* parent, const char* name) {
    auto* view = new QChartView(parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// The bottom axes of both charts name what their bars stand for, in one
// small font.
void setAxisTitle(QAbstractAxis* axis, const QString& text) {
    QFont font = axis->titleFont();
    font.setPixelSize(11);
    axis->setTitleFont(font);
    axis->setTitleText(text);
}

}  // namespace

TFormStats::TFormStats(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormStats"));
    setWindowTitle(QStringLiteral("Статистика вопросов"));
    resize(900, 700);

    lblChapter = new QLabel(this);
    lblChapter->setObjectName(QStringLiteral("lblChapter"));
    lblChapter->setWordWrap(true);

    // The order of these headers must match the order in which fillGrid() builds a row.
    model = new QStandardItemModel(0, ColumnCount, this);
    model->setHorizontalHeaderLabels({QStringLiteral("Уровень"), QStringLiteral("Вариант"),
                                      QStringLiteral("№"), QStringLiteral("Ответов"),
                                      QStringLiteral("Верных"), QStringLiteral("Частый неверный"),
                                      QStringLiteral("Различение"), QStringLiteral("Примечание")});
    // The proxy compares kSortRole instead of the displayed text, so every cell needs a value
    // under that role.
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(model);
    sorted->setSortRole(kSortRole);

    gridStats = new QTableView(this);
    gridStats->setObjectName(QStringLiteral("gridStats"));
    gridStats->setAccessibleName(QStringLiteral("Статистика вопросов"));
    gridStats->setModel(sorted);
    gridStats->setSortingEnabled(true);
    gridStats->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridStats->verticalHeader()->hide();
    gridStats->horizontalHeader()->setStretchLastSection(true);
    gridStats->setToolTip(
        QStringLiteral("Различение: насколько чаще на вопрос отвечали верно лучшие 27 % попыток, "
                       "чем слабейшие 27 % (от −1 до 1; меньше 0,2 — вопрос плохо различает)."));

    chartQuestions = makeChartView(this, "chartQuestions");
    chartLevels = makeChartView(this, "chartLevels");

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    auto* charts = new QSplitter(Qt::Horizontal, this);
    charts->addWidget(chartQuestions);
    charts->addWidget(chartLevels);
    charts->setStretchFactor(0, 3);
    charts->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblChapter);
    layout->addWidget(gridStats, 3);
    layout->addWidget(charts, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
}

QString TFormStats::tooFewText() {
    return QStringLiteral("мало ответов");
}

// On failure the statistics are replaced by an empty set and the window is still refilled, so
// figures of a chapter shown earlier don't stay under the new heading. The caller learns of the
// failure from the result.
bool TFormStats::showChapter(tb::Connection& connection, qint64 chapter, const QString& title,
                             QString* error) {
    tb::ChapterStats stats;
    const bool ok = tb::chapterStats(connection, chapter, &stats, error);
    stats_ = ok ? stats : tb::ChapterStats{};
    lblChapter->setText(
        QStringLiteral("Глава %1%2. Вопросов: %3. Меньше %4 ответов — судить о вопросе рано.")
            .arg(chapter)
            .arg(title.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(title))
            .arg(stats_.questions.size())
            .arg(tb::kMinAnswersToJudge));
    fillGrid();
    fillCharts();
    return ok;
}

void TFormStats::fillGrid() {
    gridStats->setSortingEnabled(false);
    // Removing the rows leaves the header labels in place, which clear() would drop as well.
    model->removeRows(0, model->rowCount());
    for (const tb::QuestionStat& q : stats_.questions) {
        QList<QStandardItem*> row;
        row << item(q.level, numberOrText(q.level)) << item(q.variant, numberOrText(q.variant))
            << item(q.number, numberOrText(q.number))
            << item(QString::number(q.answered), q.answered)
            << item(q.answered > 0 ? percentText(q.shareRight) : QString(),
                    q.answered > 0 ? QVariant(q.shareRight) : QVariant(-1.0))
            << item(q.commonWrong.isEmpty()
                        ? QString()
                        : QStringLiteral("%1 (%2)").arg(q.commonWrong).arg(q.commonWrongCount),
                    q.commonWrongCount)
            << item(q.discrimination ? QLocale().toString(*q.discrimination, 'f', 2) : QString(),
                    q.discrimination ? QVariant(*q.discrimination) : QVariant(-2.0))
            << item(q.tooFew ? tooFewText() : QString(), q.tooFew ? 1 : 0, Qt::AlignLeft);
        // The question's id travels with the row in its first cell, under a role different from
        // kSortRole so that neither overwrites the other.
        row.first()->setData(q.questionId, Qt::UserRole);
        model->appendRow(row);
    }
    // Switching sorting on makes the view sort at once by the column marked in its header, so the
    // reset to column -1 has to come after it. For the proxy, -1 means no sorting: the rows return
    // to the model's order.
    gridStats->setSortingEnabled(true);
    gridStats->sortByColumn(-1, Qt::AscendingOrder);  // as the chapter lists them
    sorted->sort(-1);
    gridStats->resizeColumnsToContents();
}

// Finds an axis end and a tick step for whole counts: the smallest step of the form 1, 2 or 5
// times a power of ten that covers top in at most ten steps. For top = 23, step 1 needs 23 steps
// and step 2 needs 12, but step 5 needs 5, giving an axis to 25. Zero is treated as 1, so the axis
// never has zero length.
TFormStats::CountScale TFormStats::countScale(qint64 top) {
    top = std::max<qint64>(top, 1);
    for (qint64 power = 1;; power *= 10) {
        for (qint64 m : {1, 2, 5}) {
            const qint64 step = m * power;
            // Division rounded up, so that steps * step is never below top.
            const qint64 steps = (top + step - 1) / step;
            if (steps <= 10)
                return {steps * step, step};
        }
    }
}

void TFormStats::fillCharts() {
    // Share of right answers per question, labelled level.variant.number.
    {
        auto* set = new QBarSet(QStringLiteral("Верных ответов, %"));
        QStringList labels;
        // An unanswered question still adds a bar of height 0; skipping it would shift later bars
        // against their labels.
        for (const tb::QuestionStat& q : stats_.questions) {
            *set << (q.answered > 0 ? q.shareRight * 100 : 0.0);
            labels << QStringLiteral("%1.%2.%3").arg(q.level, q.variant, q.number);
        }
        auto* series = new QBarSeries;
        series->append(set);
        auto* chart = new QChart;
        chart->setTitle(QStringLiteral("Доля верных ответов по вопросам"));
        chart->addSeries(series);
        auto* x = new QBarCategoryAxis;
        x->append(labels);
        x->setLabelsAngle(-90);
        // Cut short, a turned label shows as a lone "…" under each bar.
        x->setTruncateLabels(false);
        QFont small = x->labelsFont();
        small.setPixelSize(10);
        x->setLabelsFont(small);
        // With too many questions the labels are hidden and the axis title names the order
        // instead. That is the order the table opens in, before a header is clicked.
        if (labels.size() > kMaxLabelledQuestions) {
            x->setLabelsVisible(false);
            setAxisTitle(x, QStringLiteral("Вопросы в порядке таблицы"));
        } else {
            setAxisTitle(x, QStringLiteral("Уровень.вариант.номер"));
        }
        // An axis must belong to the chart before the series is attached to it, and the series is
        // added above for the same reason.
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        auto* y = new QValueAxis;
        y->setRange(0, 100);
        y->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
        chart->legend()->hide();
        // setChart() hands the previous chart back to the caller, so it is deleted here, along
        // with the series and axes it owns. It goes only after the view has let go of it.
        QChart* old = chartQuestions->chart();
        chartQuestions->setChart(chart);
        delete old;
    }
    // The chapter's tests per level: taken, passed, students with the mark.
    {
        auto* taken = new QBarSet(QStringLiteral("Попыток"));
        auto* passed = new QBarSet(QStringLiteral("Сдано"));
        auto* marked = new QBarSet(QStringLiteral("Учеников с оценкой"));
        QStringList labels;
        qint64 top = 1;
        for (const tb::LevelStat& l : stats_.levels) {
            *taken << l.attempts;
            *passed << l.passed;
            *marked << l.students;
            // Only attempts set the height of the axis; the other two bars fit as long as their
            // counts don't exceed the attempts.
            top = std::max<qint64>(top, l.attempts);
            labels << QString::number(l.level);
        }
        auto* series = new QBarSeries;
        series->append({taken, passed, marked});
        auto* chart = new QChart;
        chart->setTitle(QStringLiteral("Оценки по уровням"));
        chart->addSeries(series);
        auto* x = new QBarCategoryAxis;
        x->append(labels);
        setAxisTitle(x, QStringLiteral("Уровень"));
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        // Counts have no halves: the marks fall on whole numbers only.
        const CountScale scale = countScale(top);
        auto* y = new QValueAxis;
        y->setRange(0, double(scale.max));
        // Dynamic ticks are placed from the anchor at 0 by the interval, so each falls on a
        // multiple of the step; the axis end is such a multiple too and gets its own mark.
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(0);
        y->setTickInterval(double(scale.step));
        y->setMinorTickCount(0);
        y->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
        chart->legend()->setAlignment(Qt::AlignBottom);
        QChart* old = chartLevels->chart();
        chartLevels->setChart(chart);
        delete old;
    }
}
