/*
 * Keeps a full-text index of the textbook's pages in an SQLite file and answers ranked searches
 * from it. Pages are first gathered from the textbook database with their real paths; an update
 * then brings the index file in line with that list inside one transaction, reading again just the
 * pages whose file or listing changed. Two tables work as a pair, joined by row id: one holds each
 * page's readable text, the other the word stems that are matched. A search scores the matches on
 * the stems and takes titles and excerpts from the readable text. The background job runs an
 * update on a worker thread and hands its reports back to the thread the job lives in.
 */
#include "common/search/searchindex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

#include <sqlcipher/sqlite3.h>

#include "common/course/pagepaths.h"
#include "common/db/connection.h"

namespace tb {

// ------------------------------------------------------------ pages of the textbook

namespace {

// Whether `path` lies below `folder` (both cleaned, absolute). A page that
// exists is judged by where it really is, links resolved.
bool liesBelow(const QString& path, const QString& folder) {
    // Without this an empty folder would become "/" below and take in every absolute Unix path.
    if (folder.isEmpty())
        return false;
    // The closing slash makes the match end at a folder boundary: "/book/data2/a.htm" is not below
    // "/book/data", though its path starts with the same letters. The folder itself does not count
    // as lying below itself.
    const QString f = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(f, Qt::CaseInsensitive);
}

// The canonical path is empty for a file that does not exist, so such a path is only made absolute
// and cleaned. A missing page can therefore still pass the folder check and be listed; update()
// later counts it as skipped.
QString realPath(const QString& path) {
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

}  // namespace

// Gathers theory pages, then practice pages, then the dictionary. This order matters later: a
// page's position in the list becomes its ordinal, which decides between equal scores in a search.
// Use the list only after a true result, since a query that fails midway leaves the entries added
// so far.
bool collectSearchPages(Connection& db, const QString& programFolder, QVector<SearchPage>* pages,
                        int* refused, QString* error) {
    pages->clear();
    *refused = 0;
    // Read in full beforehand, so that the page loop can look up each chapter's name by its number
    // as text. A chapter without a row here gives an empty name.
    QHash<QString, QString> chapterNames;
    {
        Statement st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                      .arg(quoteIdent(QStringLiteral("Nomer")),
                                           quoteIdent(QStringLiteral("Nazvanie")),
                                           quoteIdent(QStringLiteral("Glava"))));
        if (!st.isValid()) {
            *error = db.error();
            return false;
        }
        while (st.next())
            chapterNames.insert(st.value(0).toString(), st.value(1).toString());
        // next() returning false ends the loop both at the last row and on a failure; the error
        // text tells the two apart.
        if (!st.error().isEmpty()) {
            *error = st.error();
            return false;
        }
    }

    // Root and tests folder go through the same path resolution as the pages; otherwise a textbook
    // opened through a link would have its own pages refused.
    const QString root = realPath(programFolder);
    const QString tests =
        realPath(resolvePage(programFolder, QStringLiteral("\\Данные\\3. Тесты")));
    QSet<QString> seen;
    // Admits a page only if its real location is inside the program folder and outside the tests
    // folder; others are counted in refused. The check is made on the resolved path, so neither
    // ".." nor a link in a reference can lead out of the folder.
    auto add = [&](SearchPage page) {
        const QString real = realPath(page.path);
        if (!liesBelow(real, root) || liesBelow(real, tests)) {
            ++*refused;
            return;
        }
        // Two entries may name the same file. The first one keeps its place, chapter and name, and
        // the later one is dropped without being counted as refused.
        if (seen.contains(real))
            return;
        seen.insert(real);
        // The resolved path is stored because update() finds a page's earlier entry by exactly
        // this string, and the index holds it as unique.
        page.path = real;
        pages->push_back(page);
    };

    const struct {
        const char* table;
        SearchPage::Kind kind;
    } sources[] = {{"Tema", SearchPage::Theory}, {"Zadacha", SearchPage::Practice}};
    // Both tables have the same four columns, so one query text serves them with the table name
    // filled in. Sorting by chapter and then number gives the order of the chapter lists.
    for (const auto& source : sources) {
        const QString sql =
            QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 ORDER BY %1, %2")
                .arg(quoteIdent(QStringLiteral("NomerGlavy")), quoteIdent(QStringLiteral("Nomer")),
                     quoteIdent(QStringLiteral("Nazvanie")), quoteIdent(QStringLiteral("File")),
                     quoteIdent(QLatin1String(source.table)));
        Statement st = db.prepare(sql);
        if (!st.isValid()) {
            *error = db.error();
            return false;
        }
        while (st.next()) {
            const QString reference = st.value(3).toString();
            // An entry without a file has no page to index; it is passed over and not counted as
            // refused.
            if (reference.trimmed().isEmpty())
                continue;
            SearchPage page;
            page.kind = source.kind;
            page.chapter = st.value(0).toString();
            page.chapterName = chapterNames.value(page.chapter);
            page.name = st.value(2).toString();
            page.path = resolvePage(programFolder, reference);
            add(page);
        }
        if (!st.error().isEmpty()) {
            *error = st.error();
            return false;
        }
    }
    SearchPage dictionary;
    dictionary.kind = SearchPage::Dictionary;
    dictionary.name = QStringLiteral("Словарь");
    dictionary.path = dictionaryPagePath(programFolder);
    add(dictionary);
    return true;
}

// ------------------------------------------------------------ the index file

namespace {

// A connection to the index file with the few helpers the index needs.
class IndexDb {
public:
    // Not copyable because the object owns its connection: two copies would close the same handle.
    IndexDb() = default;
    IndexDb(const IndexDb&) = delete;
    IndexDb& operator=(const IndexDb&) = delete;
    ~IndexDb() { close(); }

    void close() {
        // close_v2 cannot fail: a statement still unfinished would make
        // sqlite3_close refuse and leave the file open; this way the handle
        // goes as soon as its last statement does.
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    // With create the file is made if absent and opened for writing; without it the file is opened
    // read-only and must exist. Opening again needs a close() first, since db_ is simply
    // overwritten.
    bool open(const QString& path, bool create) {
        const int flags =
            create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) !=
            SQLITE_OK) {
            // SQLite usually gives a handle even when opening fails, which is how the error text
            // can be read here. close() releases that handle too.
            fail(QStringLiteral("Не удалось открыть указатель поиска"));
            return false;
        }
        // Lets a statement wait for a lock held by another connection, such as a search running
        // during an update, instead of failing at once.
        sqlite3_busy_timeout(db_, Connection::kBusyTimeoutMs);
        // The index is made again from the pages whenever it is lost or
        // damaged; it need not wait for the disk at every commit.
        if (create)
            exec("PRAGMA synchronous = NORMAL");
        return true;
    }

    // Runs one or several statements separated by semicolons and stops at the first that fails. A
    // failure replaces error_, so a caller that rolls back afterwards must copy the text first.
    bool exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            error_ = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db_));
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    // Returns null on failure with the reason in error_. The caller owns the statement and must
    // finalise it.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("Ошибка указателя поиска"));
            return nullptr;
        }
        return st;
    }

    // Gives -1 when the version cannot be read, which update() takes as a sign that the file is
    // not a usable database. A new, empty file gives 0.
    int userVersion() {
        sqlite3_stmt* st = prepare("PRAGMA user_version");
        int v = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return v;
    }

    void fail(const QString& what) {
        error_ = db_ ? what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_)) : what;
    }

    sqlite3* db_ = nullptr;
    QString error_;
};

// Finalises a statement when it goes out of scope.
struct Stmt {
    sqlite3_stmt* st;
    // Finalising a null statement does nothing, so a holder whose prepare failed needs no special
    // case.
    ~Stmt() { sqlite3_finalize(st); }
    operator sqlite3_stmt*() const { return st; }
};

void bindText(sqlite3_stmt* st, int i, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the UTF-8 buffer is gone
    // when this function returns. Parameters count from 1, while result columns count from 0.
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* st, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                             sqlite3_column_bytes(st, i));
}

// The text as the index stores it: the stems of its words, blank-separated.
QString stemsOf(const QString& text, const WordStemmer& stemmer) {
    QString out;
    for (const TextWord& w : splitWords(text)) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += stemmer.stem(w.folded);
    }
    return out;
}

// The id of a page row is also the docid of its words row; nothing in the schema enforces this, so
// update() writes and deletes the two together. The column order title, body is relied on by the
// weights in bm25(). A change to these tables needs a new kFormat, because IF NOT EXISTS leaves
// tables that are already there as they are.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS page("
    " id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, kind INTEGER NOT NULL,"
    " chapter TEXT, chapterName TEXT, name TEXT, title TEXT, body TEXT,"
    " size INTEGER, mtime INTEGER, ordinal INTEGER);"
    // The stems are made by us; the tokenizer only splits them at blanks and
    // must not touch the letters (no diacritics removal: "й" is no "и").
    "CREATE VIRTUAL TABLE IF NOT EXISTS words USING fts4("
    " title, body, tokenize=unicode61 \"remove_diacritics=0\");";

}  // namespace

// Makes the index match the list of pages. The list should name each path once, as
// collectSearchPages() sees to. A page that cannot be read does not fail the update; it is counted
// and named in the result. A database error or a cancel undoes the page changes as a whole, so
// searches go on with the former entries.
SearchUpdate SearchIndex::update(const QVector<SearchPage>& pages, const Progress& progress,
                                 const std::atomic_bool* cancel) {
    SearchUpdate r;
    r.total = int(pages.size());
    IndexDb db;
    if (!db.open(path_, true)) {
        r.error = db.error_;
        return r;
    }
    int version = db.userVersion();
    if (version < 0) {
        // Not an index at all (a damaged or foreign file): it holds nothing
        // of worth, the pages are still there to read.
        db.close();
        if (!QFile::remove(path_) || !db.open(path_, true)) {
            r.error = db.error_.isEmpty() ? QStringLiteral("Не удалось заменить указатель поиска")
                                          : db.error_;
            return r;
        }
        version = db.userVersion();
    }
    if (version != kFormat) {
        // Another version of the index (or a new, empty file): start afresh.
        if (!db.exec("BEGIN IMMEDIATE; DROP TABLE IF EXISTS words; DROP TABLE IF EXISTS page;") ||
            !db.exec(kSchema) ||
            !db.exec(QStringLiteral("PRAGMA user_version = %1; COMMIT;")
                         .arg(kFormat)
                         .toUtf8()
                         .constData())) {
            // The text is taken before the rollback, because a rollback that itself fails would
            // write over it.
            r.error = db.error_;
            db.exec("ROLLBACK");
            return r;
        }
    }
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
    // after many pages have been read.
    if (!db.exec("BEGIN IMMEDIATE")) {
        r.error = db.error_;
        return r;
    }
    // The one way out after BEGIN: keeps the error text, then rolls back. As error is often a
    // reference to db.error_, the copy must come first.
    auto failed = [&](const QString& error) {
        r.error = error;
        db.exec("ROLLBACK");
        return r;
    };

    struct Stored {
        qint64 id;
        qint64 size;
        qint64 mtime;
        QString listing;  // kind, chapter and names, as listingOf() gives them
        int ordinal;
        // Set once the page turns up in the new list; entries still unset after the loop are
        // removed.
        bool kept = false;
    };
    // What the page's entry says beside its file; the name is indexed with
    // the page's title, so a new name means reading the page again.
    const auto listingOf = [](int kind, const QString& chapter, const QString& chapterName,
                              const QString& name) {
        // The zero characters keep neighbouring fields apart: chapter "1" with name "2a" differs
        // from chapter "12" with name "a", which plain joining would make equal.
        return QString::number(kind) + QChar(0) + chapter + QChar(0) + chapterName + QChar(0) +
               name;
    };
    // Loaded whole before any change, so that the loop compares with the state from before this
    // update and needs no query per page.
    QHash<QString, Stored> stored;
    {
        Stmt st{db.prepare(
            "SELECT id, path, size, mtime, kind, chapter, chapterName, name, ordinal FROM page")};
        if (!st.st)
            return failed(db.error_);
        while (sqlite3_step(st) == SQLITE_ROW)
            stored.insert(columnText(st, 1),
                          {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 2),
                           sqlite3_column_int64(st, 3),
                           listingOf(sqlite3_column_int(st, 4), columnText(st, 5),
                                     columnText(st, 6), columnText(st, 7)),
                           sqlite3_column_int(st, 8)});
    }

    // These statements are prepared once and reused for every page; run() makes them ready for the
    // next use.
    Stmt reorder{db.prepare("UPDATE page SET ordinal=? WHERE id=?")};
    Stmt insPage{
        db.prepare("INSERT OR REPLACE INTO page(id, path, kind, chapter, chapterName, "
                   "name, title, body, size, mtime, ordinal) "
                   "VALUES(?,?,?,?,?,?,?,?,?,?,?)")};
    Stmt delWords{db.prepare("DELETE FROM words WHERE docid=?")};
    Stmt insWords{db.prepare("INSERT INTO words(docid, title, body) VALUES(?,?,?)")};
    Stmt delPage{db.prepare("DELETE FROM page WHERE id=?")};
    if (!reorder.st || !insPage.st || !delWords.st || !insWords.st || !delPage.st)
        return failed(db.error_);

    // Executes a statement that returns no rows, then resets it and clears its values, so nothing
    // bound for one page carries over to the next.
    auto run = [&](sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE)
            db.fail(QStringLiteral("Ошибка указателя поиска"));
        return rc == SQLITE_DONE;
    };
    // Takes a page out of both tables; a row left in only one of them would break the pairing by
    // id.
    auto remove = [&](qint64 id) {
        sqlite3_bind_int64(delWords, 1, id);
        sqlite3_bind_int64(delPage, 1, id);
        return run(delWords) && run(delPage);
    };

    WordStemmer stemmer;
    // New pages get ids above the highest stored one: with 1, 2 and 7 in the index the next new
    // page is 8. An empty index starts at 1.
    qint64 nextId = 1;
    for (const Stored& s : std::as_const(stored))
        nextId = std::max(nextId, s.id + 1);

    for (int i = 0; i < pages.size(); ++i) {
        // Checked once per page, so a cancel takes effect after the page in hand is finished.
        if (cancel && cancel->load())
            return failed(QStringLiteral("Построение указателя прервано"));
        if (progress)
            progress(i, r.total);
        const SearchPage& p = pages[i];
        const QFileInfo fi(p.path);
        auto it = stored.find(p.path);
        // Size and time are taken before the file is read. If it changes in between, the older
        // values are stored and the next update sees a difference and reads the page again.
        const qint64 size = fi.size();
        const qint64 mtime = fi.lastModified().toMSecsSinceEpoch();
        // Marked even if the page proves unreadable below; that branch removes the entry itself,
        // and the final sweep must not do it twice.
        if (it != stored.end())
            it->kept = true;
        if (it != stored.end() && fi.isFile() && it->size == size && it->mtime == mtime &&
            it->listing == listingOf(p.kind, p.chapter, p.chapterName, p.name)) {
            // The page is as it was; it may only stand elsewhere in the list.
            // An update that writes nothing costs no write to the disk.
            if (it->ordinal != i) {
                sqlite3_bind_int(reorder, 1, i);
                sqlite3_bind_int64(reorder, 2, it->id);
                if (!run(reorder))
                    return failed(db.error_);
            }
            ++r.unchanged;
            continue;
        }
        QFile file(p.path);
        QByteArray bytes;
        bool readable = fi.isFile() && file.open(QIODevice::ReadOnly);
        if (readable) {
            bytes = file.readAll();
            // readAll() returns what it got even when reading breaks off, so the error state is
            // asked for to avoid indexing half a page.
            readable = file.error() == QFileDevice::NoError;
        }
        if (!readable) {
            ++r.skipped;
            r.skippedPaths << p.path;
            // An unreadable page also loses its old entry, so a search does not offer text that
            // can no longer be opened.
            if (it != stored.end() && !remove(it->id))
                return failed(db.error_);
            continue;
        }
        const PageText text = extractPageText(decodePage(bytes));
        // A changed page keeps its id. Its page row is then replaced in place, while its row in
        // words has to be deleted first, as a second insert with the same docid would fail.
        const qint64 id = it != stored.end() ? it->id : nextId++;
        if (it != stored.end()) {
            sqlite3_bind_int64(delWords, 1, id);
            if (!run(delWords))
                return failed(db.error_);
        }
        sqlite3_bind_int64(insPage, 1, id);
        bindText(insPage, 2, p.path);
        sqlite3_bind_int(insPage, 3, p.kind);
        bindText(insPage, 4, p.chapter);
        bindText(insPage, 5, p.chapterName);
        bindText(insPage, 6, p.name);
        bindText(insPage, 7, text.title);
        // The readable text is kept beside the stems because excerpts and marked word forms cannot
        // be made from stems alone.
        bindText(insPage, 8, text.body);
        sqlite3_bind_int64(insPage, 9, size);
        sqlite3_bind_int64(insPage, 10, mtime);
        sqlite3_bind_int(insPage, 11, i);
        sqlite3_bind_int64(insWords, 1, id);
        // The page's own title and its name in the chapter lists both say
        // what the page is about; they weigh more than its text.
        bindText(insWords, 2, stemsOf(text.title + QLatin1Char(' ') + p.name, stemmer));
        bindText(insWords, 3, stemsOf(text.body, stemmer));
        if (!run(insPage) || !run(insWords))
            return failed(db.error_);
        ++r.indexed;
    }
    // Entries whose path is no longer in the list go last, once the loop has marked those that
    // stay.
    for (const Stored& s : std::as_const(stored)) {
        if (!s.kept && !remove(s.id))
            return failed(db.error_);
    }
    if (!db.exec("COMMIT"))
        return failed(db.error_);
    if (progress)
        progress(r.total, r.total);
    r.ok = true;
    return r;
}

namespace {

// A page's score for the words searched: Okapi BM25 over the two columns
// from FTS4's match statistics ('pcnalx'), the title column weighing four
// times the text. None for statistics too short to read.
std::optional<double> bm25(const void* blob, int bytes) {
    // In the order of the columns in words: title, then body.
    const double weights[2] = {4.0, 1.0};
    const double k1 = 1.2;
    const double b = 0.75;
    const auto* m = static_cast<const unsigned int*>(blob);
    // The first three numbers must be there before they can be read, since they determine how long
    // the rest should be.
    if (!m || bytes < int(3 * sizeof(unsigned int)))
        return std::nullopt;
    const unsigned p = m[0], c = m[1], n = m[2];
    // After the three counts come an average and a length for each column, then three numbers for
    // each phrase and column. Two phrases over two columns make 3 + 4 + 12 = 19 numbers, or 76
    // bytes with four-byte integers.
    if (bytes < int((3 + 2 * c + 3 * c * p) * sizeof(unsigned int)))
        return std::nullopt;
    const unsigned* avg = m + 3;
    const unsigned* len = avg + c;
    const unsigned* x = len + c;
    double score = 0;
    for (unsigned i = 0; i < p; ++i) {
        for (unsigned j = 0; j < c && j < 2; ++j) {
            // The triples run phrase by phrase, and column by column within a phrase. With two
            // columns, phrase 1 in column 0 starts at x + 6. The first number is the hits in this
            // page, the third the pages with a hit in that column.
            const unsigned* h = x + 3 * (i * c + j);
            const double tf = h[0];
            const double df = h[2];
            if (tf == 0)
                continue;
            // Rare words weigh more: among 100 pages, a word found in one gives log(67.3), about
            // 4.2, and a word found in all gives about 0.005. The added 1.0 keeps the value above
            // zero, so a very common word cannot lower a score.
            const double idf = std::log((n - df + 0.5) / (df + 0.5) + 1.0);
            // Compares the column's length with the average; an average of 0 counts as normal
            // length, which avoids dividing by zero.
            const double norm = avg[j] ? double(len[j]) / avg[j] : 1.0;
            // Repeats count for less and less: at average length one hit gives a factor of 1,
            // three give 6.6 / 4.2, about 1.57, and the factor stays below 2.2. Longer columns
            // push it down.
            score += weights[j] * idf * tf * (k1 + 1) / (tf + k1 * (1 - b + b * norm));
        }
    }
    return score;
}

// A hit from its page's row (kind, chapter, chapterName, name, path, title,
// body), with its excerpt and the word forms to mark.
SearchHit hitOf(sqlite3_stmt* row, double score, const SearchQuery& query,
                const WordStemmer& stemmer) {
    SearchHit hit;
    hit.page.kind = SearchPage::Kind(sqlite3_column_int(row, 0));
    hit.page.chapter = columnText(row, 1);
    hit.page.chapterName = columnText(row, 2);
    hit.page.name = columnText(row, 3);
    hit.page.path = columnText(row, 4);
    hit.title = columnText(row, 5);
    const QString body = columnText(row, 6);
    hit.score = score;
    // A page without a title of its own is shown under its name from the chapter list. This
    // precedes the collection of forms, so words in that name are marked too.
    if (hit.title.isEmpty())
        hit.title = hit.page.name;
    hit.excerpt = makeExcerpt(body, query.stems(), stemmer);
    hit.forms = matchingForms(hit.title + QLatin1Char('\n') + body, query.stems(), stemmer);
    return hit;
}

}  // namespace

// Works in two passes: it scores every match from the statistics alone, then loads text and builds
// excerpts just for the hits within the limit. A negative limit means no limit. found, if given,
// receives the number of matches before the cut. An empty query returns no hits and no error.
QVector<SearchHit> SearchIndex::search(const SearchQuery& query, int limit, QString* error,
                                       int* found) const {
    QVector<SearchHit> hits;
    error->clear();
    if (found)
        *found = 0;
    if (query.isEmpty())
        return hits;
    IndexDb db;
    // The existence check gives a clear "not built" message, as a read-only open would not create
    // the file.
    if (!QFileInfo::exists(path_) || !db.open(path_, false)) {
        *error = db.error_.isEmpty() ? QStringLiteral("Указатель поиска не построен") : db.error_;
        return hits;
    }
    Stmt st{
        db.prepare("SELECT words.docid, matchinfo(words, 'pcnalx'), page.ordinal "
                   "FROM words JOIN page ON page.id = words.docid WHERE words MATCH ?")};
    if (!st.st) {
        *error = db.error_;
        return hits;
    }
    bindText(st, 1, query.matchExpression());

    struct Scored {
        qint64 id;
        double score;
        int ordinal;
    };
    QVector<Scored> scored;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const std::optional<double> score =
            bm25(sqlite3_column_blob(st, 1), sqlite3_column_bytes(st, 1));
        if (score)
            scored.push_back({sqlite3_column_int64(st, 0), *score, sqlite3_column_int(st, 2)});
    }
    // The loop also ends on an error or a lock that lasts too long; only SQLITE_DONE means that
    // the matches are complete.
    if (rc != SQLITE_DONE) {
        db.fail(QStringLiteral("Ошибка поиска"));
        *error = db.error_;
        return hits;
    }

    // Best first; equals in the order of the chapter lists.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.ordinal < b.ordinal;
    });
    if (found)
        *found = int(scored.size());
    if (limit >= 0 && scored.size() > limit)
        scored.resize(limit);

    Stmt row{
        db.prepare("SELECT kind, chapter, chapterName, name, path, title, body "
                   "FROM page WHERE id=?")};
    if (!row.st) {
        *error = db.error_;
        return hits;
    }
    WordStemmer stemmer;
    for (const Scored& s : scored) {
        sqlite3_bind_int64(row, 1, s.id);
        // A page whose row is not found is left out. This can happen if an update commits between
        // the two queries, so fewer hits than expected may come back.
        if (sqlite3_step(row) == SQLITE_ROW)
            hits.push_back(hitOf(row, s.score, query, stemmer));
        // Needed before the next id can be bound; SQLite refuses to bind to a statement that is
        // still on a row.
        sqlite3_reset(row);
    }
    return hits;
}

// ------------------------------------------------------------ background job

SearchIndexJob::SearchIndexJob(QObject* parent) : QObject(parent) {
    // Lets the result type travel through queued signal connections, which need it registered by
    // name.
    qRegisterMetaType<tb::SearchUpdate>("tb::SearchUpdate");
}

// The worker uses this object and its cancel_, so it must have ended before the members go. The
// update stops at the next page; its queued reports are dropped with the object, and finished is
// then not emitted.
SearchIndexJob::~SearchIndexJob() {
    cancel_ = true;
    wait();
}

// Blocks until the worker ends and frees the thread object. Clearing thread_ makes a second call
// harmless and allows start() again.
void SearchIndexJob::wait() {
    if (!thread_)
        return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

// Returns false while a run is in progress and also until its finish has been handled, because
// thread_ is cleared only by wait(). Path and pages are copied into the worker, so the caller may
// change its own.
bool SearchIndexJob::start(const QString& indexPath, const QVector<SearchPage>& pages) {
    if (thread_)
        return false;
    // Must be cleared before the thread starts, or a cancel from an earlier run would stop the new
    // one at its first page.
    cancel_ = false;
    QPointer<SearchIndexJob> self(this);
    thread_ = QThread::create([this, self, indexPath, pages] {
        SearchIndex index(indexPath);
        // Progress is thinned out to a few dozen reports: each one is an
        // event for the window's thread.
        int lastReported = -1;
        const SearchUpdate result = index.update(
            pages,
            [&](int done, int total) {
                // With 500 pages the step is 10: reports come at 9, 19, 29 and so on. Below 100
                // pages each one is reported. The closing call with done equal to total passes in
                // any case, so the display reaches its end.
                const int step = std::max(1, total / 50);
                if (done != total && done - lastReported < step)
                    return;
                lastReported = done;
                QMetaObject::invokeMethod(
                    this,
                    [self, done, total] {
                        if (self)
                            emit self->progress(done, total);
                    },
                    Qt::QueuedConnection);
            },
            &cancel_);
        // Queued like the progress reports to the same object, so it arrives after them.
        QMetaObject::invokeMethod(
            this,
            [self, result] {
                if (!self)
                    return;
                // The thread is joined and freed before the signal goes out, so a slot connected
                // to finished can call start() at once. The wait is short, as posting this call
                // was the worker's last step.
                self->wait();
                emit self->finished(result);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

}  // namespace tb
