#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

#include "common/search/searchtext.h"

class QThread;

namespace tb {

class Connection;

// A page that the textbook search covers: a theory topic, a practice problem
// or the dictionary. Test question pages are never among them.
struct SearchPage {
    enum Kind { Theory = 1, Practice = 2, Dictionary = 3 };
    Kind kind = Theory;
    QString chapter;      // Glava.Nomer as text; empty for the dictionary
    QString chapterName;  // Glava.Nazvanie
    QString name;         // the topic's or problem's Nazvanie
    QString path;         // full path of the page file
};

// The pages to search, read from the textbook database: every topic and
// problem with a page reference, in chapter and number order, then the
// dictionary. A reference that leads out of the program folder or into the
// folder of test question pages is left out and counted in *refused.
bool collectSearchPages(Connection& db, const QString& programFolder, QVector<SearchPage>* pages,
                        int* refused, QString* error);

struct SearchUpdate {
    bool ok = false;
    QString error;
    int total = 0;      // pages asked for
    int indexed = 0;    // read now (new or changed)
    int unchanged = 0;  // kept from the index as they were
    int skipped = 0;    // missing or unreadable, not in the index
    QStringList skippedPaths;
};

struct SearchHit {
    SearchPage page;
    QString title;    // the page's own title; the page's name when it has none
    Excerpt excerpt;  // of the page's text around the query's words
    // The folded forms of the query's words on the page, for highlighting.
    QStringList forms;
    double score = 0;
};

// The full-text index of the textbook's pages: a separate SQLite file (the
// pages' text is public, so it is not encrypted) with an FTS4 table over
// stems that we compute ourselves, so that case, "ё" and endings fold the
// same way in the pages and in the query. Each call opens its own
// connection, so update() may run on a worker thread while the window waits.
class SearchIndex {
public:
    explicit SearchIndex(const QString& filePath) : path_(filePath) {}
    const QString& filePath() const { return path_; }

    using Progress = std::function<void(int done, int total)>;

    // Brings the index up to date with `pages`: new pages and pages whose
    // file changed (size or modification time) are read again, pages no
    // longer listed or no longer readable are removed. One transaction: a
    // failure or a cancel leaves the index as it was.
    SearchUpdate update(const QVector<SearchPage>& pages, const Progress& progress = {},
                        const std::atomic_bool* cancel = nullptr);

    // The pages that hold every word of the query, best first, at most
    // `limit`. An empty query finds nothing.
    // *found (when given): how many pages match in all, also beyond limit.
    QVector<SearchHit> search(const SearchQuery& query, int limit, QString* error,
                              int* found = nullptr) const;

    // The version of what the index holds; an index of another version is
    // built again from scratch. 2: powers are written "x^2". 3: typeset
    // formulas are read as their TeX source.
    static constexpr int kFormat = 3;

private:
    QString path_;
};

// Runs SearchIndex::update on a thread of its own and reports on the thread
// that made the job. Destroying the job cancels a running update and waits
// for it.
class SearchIndexJob : public QObject {
    Q_OBJECT
public:
    explicit SearchIndexJob(QObject* parent = nullptr);
    ~SearchIndexJob() override;

    bool isRunning() const { return thread_ != nullptr; }
    // false when an update runs already.
    bool start(const QString& indexPath, const QVector<SearchPage>& pages);

signals:
    void progress(int done, int total);
    void finished(const tb::SearchUpdate& result);

private:
    void wait();
    QThread* thread_ = nullptr;
    std::atomic_bool cancel_{false};
};

}  // namespace tb
