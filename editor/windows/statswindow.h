#pragma once

#include <QDialog>

#include "common/results/questionstats.h"

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace tb {
class Connection;
}

class QChartView;

// The editor's window "Статистика вопросов": for one chapter, each question
// with how often it was answered, the share of right answers, the wrong
// letter chosen most often and its discrimination index, in a grid that
// sorts by any column, with bar charts of the share right per question and
// of the chapter's tests per level. Everything comes from the attempt log,
// read by tb::chapterStats in one pass.
class TFormStats : public QDialog {
    Q_OBJECT
public:
    explicit TFormStats(QWidget* parent = nullptr);

    // Reads and shows the statistics of the chapter; false with *error
    // (the data layer's text) when they cannot be read; the window then
    // shows nothing of an older chapter.
    bool showChapter(tb::Connection& connection, qint64 chapter, const QString& title,
                     QString* error);
    const tb::ChapterStats& stats() const { return stats_; }

    // Columns of the grid.
    enum Column {
        ColLevel,
        ColVariant,
        ColNumber,
        ColAnswered,
        ColShareRight,
        ColCommonWrong,
        ColDiscrimination,
        ColNote,
        ColumnCount
    };

    QLabel* lblChapter;
    QTableView* gridStats;
    QStandardItemModel* model;
    QSortFilterProxyModel* sorted;
    QChartView* chartQuestions;
    QChartView* chartLevels;
    QPushButton* btnClose;

    // The marker of a question answered too few times to judge.
    static QString tooFewText();

    // The scale of an axis of counts up to top: from 0 to max in steps of
    // 1, 2 or 5 times a power of ten, ten steps at most, so that every mark
    // is a whole number.
    struct CountScale {
        qint64 max;
        qint64 step;
    };
    static CountScale countScale(qint64 top);
    // Up to this many questions the chart names each bar; more would overlap.
    static constexpr int kMaxLabelledQuestions = 30;

private:
    void fillGrid();
    void fillCharts();
    tb::ChapterStats stats_;
};
