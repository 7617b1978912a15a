// The server engine: libpq on a PostgreSQL database.
//
// The programs' SQL is written once, for both engines. What differs is
// settled here: "?1"/"?" parameters become "$1"; the schema's table and
// column names, quoted or not and in any letter case (SQLite matches them so),
// become the quoted names in the schema's spelling, as the server stores
// them; every table carries the hidden key column "rowid", left out of
// "SELECT *" and of a table's columns; an INSERT into a textbook table
// returns its new key; CREATE TABLE is rewritten for the server's types.
// Values travel as text and the server converts them to the column's type.
#include <cstdlib>

#include <QHash>
#include <QLibrary>
#include <QRegularExpression>
#include <QSet>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include "common/db/connection.h"
#include "common/db/engine.h"
#include "common/db/serverwait.h"
#include "common/db/tables.h"

namespace tb::engine {

namespace {

// libpq is loaded when a server is first named, not with the program: a
// school on a file never needs it, and loading it with the program (it
// brings Kerberos, LDAP, GnuTLS and OpenSSL's TLS along) costs every start
// several milliseconds. The functions' types come from libpq's own header.
#define TB_LIBPQ_FUNCTIONS(X)    \
    X(PQclear)                   \
    X(PQcmdStatus)               \
    X(PQcmdTuples)               \
    X(PQconnectPoll)             \
    X(PQconnectStartParams)      \
    X(PQconnectionNeedsPassword) \
    X(PQconnectionUsedPassword)  \
    X(PQconsumeInput)            \
    X(PQenterPipelineMode)       \
    X(PQerrorMessage)            \
    X(PQexec)                    \
    X(PQexitPipelineMode)        \
    X(PQfinish)                  \
    X(PQgetResult)               \
    X(PQisBusy)                  \
    X(PQfname)                   \
    X(PQftype)                   \
    X(PQgetisnull)               \
    X(PQgetlength)               \
    X(PQgetvalue)                \
    X(PQnfields)                 \
    X(PQntuples)                 \
    X(PQpingParams)              \
    X(PQpipelineSync)            \
    X(PQresultErrorField)        \
    X(PQresultErrorMessage)      \
    X(PQresultStatus)            \
    X(PQsendQuery)               \
    X(PQsendQueryParams)         \
    X(PQsetNoticeProcessor)      \
    X(PQsocket)                  \
    X(PQstatus)                  \
    X(PQtransactionStatus)

struct Libpq {
#define TB_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    TB_LIBPQ_FUNCTIONS(TB_LIBPQ_POINTER)
#undef TB_LIBPQ_POINTER
};

struct LoadedLibpq {
    Libpq api;
    QString error;  // empty when every function was found
};

const LoadedLibpq& loadedLibpq() {
    static const LoadedLibpq loaded = [] {
        LoadedLibpq l;
        // Found as the system finds libraries for a program; never unloaded.
        QLibrary lib(QStringLiteral("libpq.so.5"));
        if (!lib.load()) {
            l.error = lib.errorString();
            return l;
        }
        QStringList missing;
#define TB_LIBPQ_RESOLVE(name)                                            \
    l.api.name = reinterpret_cast<decltype(&::name)>(lib.resolve(#name)); \
    if (!l.api.name)                                                      \
        missing << QStringLiteral(#name);
        TB_LIBPQ_FUNCTIONS(TB_LIBPQ_RESOLVE)
#undef TB_LIBPQ_RESOLVE
        if (!missing.isEmpty())
            l.error = QStringLiteral("нет функций %1").arg(missing.join(QStringLiteral(", ")));
        return l;
    }();
    return loaded;
}

// Loads libpq once; false with the reason when it cannot be used.
bool loadLibpq(QString* error) {
    const LoadedLibpq& l = loadedLibpq();
    if (l.error.isEmpty())
        return true;
    *error = QStringLiteral(
                 "Не удалось загрузить библиотеку PostgreSQL libpq.so.5, без которой сервер базы "
                 "данных недоступен: установите пакет libpq5. (%1)")
                 .arg(l.error.simplified());
    return false;
}

// libpq's functions; only after loadLibpq() succeeded, as every connection
// does first.
const Libpq& pq() {
    return loadedLibpq().api;
}

// Settings every session starts with, whatever the role's defaults say: any
// role may change its own defaults (ALTER ROLE ... SET), and the login that
// a classroom's PCs share would otherwise let one student make every PC's
// sessions read-only, time out at once or find no tables. Sent at
// connection start, they take precedence over the role's and database's.
constexpr const char kSessionOptions[] =
    "-c default_transaction_read_only=off -c default_transaction_isolation=read\\ committed "
    "-c default_transaction_deferrable=off -c search_path=public -c statement_timeout=600000 "
    "-c idle_in_transaction_session_timeout=600000 -c idle_session_timeout=0 "
    "-c check_function_bodies=on -c row_security=on";

// Every writer takes this transaction lock first, so that writes of all PCs
// follow one another as on the file (BEGIN IMMEDIATE): a read-modify-write
// done inside a transaction sees no other PC's half-done change.
constexpr qint64 kWriteLock = 0x7465787462;  // arbitrary, fixed for the database

// Takes the write lock inside a write's transaction, and names the
// transaction (for asking after a COMMIT whose answer was lost).
const QByteArray& writeLockSql() {
    static const QByteArray sql = "SELECT pg_advisory_xact_lock(" + QByteArray::number(kWriteLock) +
                                  "), pg_current_xact_id()";
    return sql;
}

// The tables whose hidden key is computed from their own key column and has
// no index of its own yet.
const char kUnindexedKeysSql[] =
    "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attname = 'rowid' "
    "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND a.attgenerated = 's' "
    "AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid "
    "AND i.indnatts = 1 AND i.indkey[0] = a.attnum)";

// How long a connection may take to be made.
constexpr int kConnectSeconds = 5;

// PostgreSQL's type numbers of the values we convert.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kText = 25;

// Names of the schema in their stored spelling, looked up in lower case.
struct Spelling {
    QHash<QString, QString> tables;
    QHash<QString, QString> columns;
    // A table's INTEGER PRIMARY KEY column (the server's identity column),
    // by the table's lower-case name.
    QHash<QString, QString> keyColumn;
};

const Spelling& spelling() {
    static const Spelling s = [] {
        Spelling sp;
        static const QRegularExpression create(
            QStringLiteral(
                R"re(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?"?(\w+)"?\s*\((.*)\)\s*;?\s*$)re"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        for (const QString& st : schemaStatements()) {
            const auto m = create.match(st);
            if (!m.hasMatch())
                continue;
            sp.tables.insert(m.captured(1).toLower(), m.captured(1));
            for (const QString& def : m.captured(2).split(QLatin1Char(','))) {
                const QString name =
                    def.trimmed().section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'));
                if (!name.isEmpty() && name.at(0).isLetter())
                    sp.columns.insert(name.toLower(), name);
                if (def.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive))
                    sp.keyColumn.insert(m.captured(1).toLower(), name);
            }
        }
        return sp;
    }();
    return s;
}

QString spelled(const QString& name) {
    const QString lower = name.toLower();
    const Spelling& sp = spelling();
    auto t = sp.tables.constFind(lower);
    if (t != sp.tables.constEnd())
        return *t;
    return sp.columns.value(lower, name);
}

QString quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The SQL with "?N" and "?" as "$N" (outside literals, quoted names and
// comments), and whether it names the hidden key itself.
struct Translated {
    QByteArray sql;
    int params = 0;
    bool namesRowKey = false;
};

Translated translate(const QString& in) {
    Translated t;
    QString out;
    out.reserve(in.size() + 8);
    int next = 0;
    const int n = in.size();
    for (int i = 0; i < n;) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (in.at(j) == c) {
                    if (j + 1 < n && in.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const QString text = in.mid(i, j + 1 - i);
            if (c == QLatin1Char('"')) {
                const QString name = text.mid(1, text.size() - 2)
                                         .replace(QStringLiteral("\"\""), QStringLiteral("\""));
                if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                    t.namesRowKey = true;
                out += quoted(spelled(name));
            } else {
                out += text;
            }
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && in.at(i + 1) == QLatin1Char('-')) {
            int j = in.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += in.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && in.at(i + 1) == QLatin1Char('*')) {
            int j = in.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += in.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('?')) {
            int j = i + 1;
            while (j < n && in.at(j).isDigit())
                ++j;
            int number = j > i + 1 ? in.mid(i + 1, j - i - 1).toInt() : ++next;
            next = qMax(next, number);
            t.params = qMax(t.params, number);
            out += QLatin1Char('$') + QString::number(number);
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (in.at(j).isLetterOrNumber() || in.at(j) == QLatin1Char('_')))
                ++j;
            const QString word = in.mid(i, j - i);
            const QString lower = word.toLower();
            const Spelling& sp = spelling();
            int k = j;
            while (k < n && in.at(k).isSpace())
                ++k;
            // A column's name before "(" is a function of the same name
            // (version()); a table's name there is the table.
            const bool call = k < n && in.at(k) == QLatin1Char('(');
            if (lower == QLatin1String("rowid"))
                t.namesRowKey = true;
            if (sp.tables.contains(lower))
                out += quoted(sp.tables.value(lower));
            else if (!call && sp.columns.contains(lower))
                out += quoted(sp.columns.value(lower));
            else
                out += word;
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    t.sql = out.toUtf8();
    return t;
}

// A message with libpq's text after it in brackets, on one line: libpq
// breaks and indents its own over several.
QString withEngineText(const QString& message, const QString& engineText) {
    const QString detail = engineText.simplified();
    return detail.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, detail);
}

QString resultError(const PGresult* res, PGconn* conn) {
    QString text =
        QString::fromUtf8(res ? pq().PQresultErrorMessage(res) : pq().PQerrorMessage(conn))
            .trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(pq().PQerrorMessage(conn)).trimmed();
    return text;
}

// The server's SQLSTATE as one of the failures a user can act on.
EngineFault faultOf(const QByteArray& state) {
    if (state == "55P03" || state == "40P01" || state == "40001")
        return EngineFault::Busy;  // lock timeout, deadlock, serialization
    if (state == "53100")
        return EngineFault::DiskFull;
    if (state == "25006")
        return EngineFault::ReadOnly;
    if (state == "58030")
        return EngineFault::DiskIo;
    return EngineFault::Other;
}

QByteArray sqlStateOf(const PGresult* res) {
    const char* state = res ? pq().PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

std::atomic<quint64> roundTrips{0};
std::function<void(ServerWait)>& waitHandler() {
    static std::function<void(ServerWait)> handler;
    return handler;
}

// One wait for the server as the wait hook hears of it: begun once it has
// lasted kServerWaitShownMs, going on every kServerWaitStepMs after that
// (step() is called at least that often), ended with the wait.
class ShownWait {
public:
    ShownWait() { waited_.start(); }
    ~ShownWait() {
        if (shown_ && waitHandler())
            waitHandler()(ServerWait::Ends);
    }
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;
    qint64 elapsed() const { return waited_.elapsed(); }
    void step() {
        const qint64 now = waited_.elapsed();
        if (now >= kServerWaitShownMs && now - told_ >= kServerWaitStepMs && waitHandler()) {
            waitHandler()(shown_ ? ServerWait::GoesOn : ServerWait::Begins);
            shown_ = true;
            told_ = waited_.elapsed();
        }
    }

private:
    QElapsedTimer waited_;
    qint64 told_ = 0;
    bool shown_ = false;
};

class PgEngine;

class PgStatement : public StatementImpl {
public:
    PgStatement(PgEngine* engine, Translated sql, bool returnsKey)
        : engine_(engine), sql_(std::move(sql)), returnsKey_(returnsKey) {
        values_.resize(sql_.params);
        isNull_.fill(true, sql_.params);
        types_.fill(0, sql_.params);
    }
    ~PgStatement() override;
    // The engine is going away before us: later runs fail plainly.
    void detach() { engine_ = nullptr; }
    // A command run after each successful run (in the same transaction).
    void setAfterRun(const QByteArray& sql) { afterRun_ = sql; }

    void bind(int index, const QVariant& value) override {
        if (index < 1 || index > sql_.params)
            return;
        const int i = index - 1;
        isNull_[i] = !value.isValid() || value.isNull();
        types_[i] = kText;
        if (isNull_[i]) {
            values_[i].clear();
            return;
        }
        switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                values_[i] = QByteArray::number(value.toLongLong());
                types_[i] = kInt8;
                break;
            case QMetaType::Double:
                values_[i] = QByteArray::number(value.toDouble(), 'g', 17);
                types_[i] = kFloat8;
                break;
            default:
                values_[i] = value.toString().toUtf8();
        }
    }
    Step step(QString* error) override;
    void reset() override {
        pq().PQclear(res_);
        res_ = nullptr;
        row_ = -1;
        taken_ = false;
        failed_ = false;
        failure_.clear();
        for (int i = 0; i < sql_.params; ++i) {
            isNull_[i] = true;
            values_[i].clear();
        }
    }
    int columnCount() override {
        if (!ensureRun())
            return 0;
        return visible_.size();
    }
    QString columnName(int i) override {
        if (!ensureRun() || i < 0 || i >= visible_.size())
            return QString();
        return spelled(QString::fromUtf8(pq().PQfname(res_, visible_[i])));
    }
    QVariant value(int i) const override;
    std::shared_ptr<const KeptRows> keepRows(QString* error) override;

private:
    friend class PgEngine;
    // Whether the statement has yet to run, and may run in a batch of the
    // engine's (runTogether): nothing runs after it.
    bool waitsToRun() const {
        return engine_ && !res_ && !failed_ && !taken_ && afterRun_.isEmpty();
    }
    // The values bound so far, as libpq takes them; valid while they stay
    // bound.
    QVector<const char*> valuePointers() const {
        QVector<const char*> ptrs(sql_.params);
        for (int i = 0; i < sql_.params; ++i)
            ptrs[i] = isNull_[i] ? nullptr : values_[i].constData();
        return ptrs;
    }
    // The answer of a batch, taken as this statement's own run; the engine
    // notes what it changed when the statement is stepped, as after a run
    // of its own.
    void adopt(PGresult* res) {
        pq().PQclear(res_);
        res_ = res;
        row_ = -1;
        unnoted_ = true;
        noteColumns();
    }
    // A failure of the statement within a write's batch: the write's
    // transaction has failed with it, so it is not run again.
    void adoptFailure(const QString& error) {
        failed_ = true;
        failure_ = error;
    }
    void noteColumns();
    // Runs the statement with the values bound so far, once.
    bool ensureRun() {
        if (res_)
            return true;
        if (taken_)
            return false;
        if (failed_)
            return false;
        QString e;
        return run(&e);
    }
    bool run(QString* error);

    PgEngine* engine_;
    Translated sql_;
    bool returnsKey_;
    QByteArray afterRun_;
    QVector<QByteArray> values_;
    QVector<bool> isNull_;
    QVector<Oid> types_;
    PGresult* res_ = nullptr;
    // A failed run is not repeated until reset(): asking for the columns
    // and then stepping report the one failure.
    bool failed_ = false;
    QString failure_;
    int row_ = -1;
    QVector<int> visible_;
    QVector<Oid> colTypes_;  // of the visible columns
    bool taken_ = false;     // the rows were handed over by keepRows()
    bool unnoted_ = false;   // adopted from a batch, not stepped yet
};

class PgEngine : public Engine {
public:
    PgEngine(const ServerAddress& address, const QString& password)
        : address_(address), password_(password) {}
    ~PgEngine() override {
        for (PgStatement* st : statements_)
            st->detach();
        disconnect();
    }
    void forget(PgStatement* st) { statements_.remove(st); }

    bool open(QString* error) override;
    // Connects without looking for the tables (to make them).
    bool connectOnly(QString* error) { return connect(error); }
    PGconn* handle() const { return conn_; }
    // Gives every textbook table whose hidden key is computed from its own
    // key column an index on that hidden key. The views find and order rows
    // by it; without an index each post scans the whole table. Inside a
    // write transaction already open when inWrite, else in one of its own.
    bool indexRowKeys(bool inWrite, QString* error);
    bool close(QString*) override {
        disconnect();
        return true;
    }
    void disconnect() {
        if (conn_)
            pq().PQfinish(conn_);
        conn_ = nullptr;
        lost_ = false;
        inTx_ = false;
        dropBegin();
    }
    // Open also while the connection is lost: the next command connects
    // again.
    bool isOpen() const override { return conn_ != nullptr || lost_; }
    std::unique_ptr<StatementImpl> prepare(const QString& sql, QString* error) override;
    bool beginWrite(QString* error) override;
    bool commitWrite(QString* error) override;
    void rollbackWrite() override {
        dropBegin();
        if (conn_ && pq().PQtransactionStatus(conn_) != PQTRANS_IDLE)
            pq().PQclear(request("ROLLBACK"));
        inTx_ = false;
    }
    bool inTransaction() const override {
        if (!conn_ || pq().PQstatus(conn_) != CONNECTION_OK)
            return false;
        if (beginPending_)
            return true;
        const PGTransactionStatusType s = pq().PQtransactionStatus(conn_);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    qint64 lastInsertRowId() const override { return lastInsert_; }
    qint64 rowsChanged() const override { return changes_; }
    void setRowsChanged(qint64 n) { changes_ = n; }
    void setBusyTimeout(int ms) override {
        busyMs_ = ms;
        if (conn_)
            applyTimeout();
    }
    bool tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger,
                      QString* error) override;
    QString quoteIdent(const QString& name) const override { return quoted(spelled(name)); }
    QString orderTerm(const QString& field, bool isInteger) const override {
        return isInteger ? quoteIdent(field) : quoteIdent(field) + QStringLiteral(" COLLATE \"C\"");
    }
    bool connectionLost() const override { return lost_; }
    void runTogether(const std::vector<StatementImpl*>& statements) override;
    bool hasFunction(const QString& signature) const override {
        return functions_.contains(signature);
    }

    // One command through libpq: the result, or null with a text (and a
    // lost connection noted).
    PGresult* execute(const QByteArray& sql, int n, const Oid* types, const char* const* values,
                      QString* error, QByteArray* sqlState = nullptr);
    void noteResult(PGresult* res, bool returnsKey) {
        const char* tuples = pq().PQcmdTuples(res);
        changes_ = tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
        if (returnsKey && pq().PQntuples(res) > 0 && pq().PQnfields(res) > 0)
            lastInsert_ = QByteArray(pq().PQgetvalue(res, pq().PQntuples(res) - 1, 0)).toLongLong();
    }

private:
    QString where() const { return QStringLiteral("%1:%2").arg(address_.host).arg(address_.port); }
    bool connect(QString* error);
    bool reconnect(QString* error);
    void applyTimeout() {
        const QByteArray sql = "SET lock_timeout = " + QByteArray::number(busyMs_);
        pq().PQclear(request(sql));
    }
    // One request and its answer, as PQexec and PQexecParams give it (the
    // last result; an error stays the result), with the answer awaited
    // through awaitAnswer(). Without parameters (n < 0) the text may hold
    // several statements. Null only when libpq could not send it.
    // earlier, when given, receives the results before the last (of a text
    // of several statements), each to be cleared by the caller.
    PGresult* request(const QByteArray& sql, int n = -1, const Oid* types = nullptr,
                      const char* const* values = nullptr,
                      std::vector<PGresult*>* earlier = nullptr);
    // Waits until the answer can be read without blocking; false when the
    // server was found silent and the connection was cut (libpq then
    // reports it lost).
    bool awaitAnswer();
    // A new connection as PQconnectdbParams makes it, its steps awaited by
    // poll so that the wait hook is told as for a request: the connection
    // or a connection refused with libpq's words; null (timedOut set) when
    // the server let kConnectSeconds pass.
    PGconn* connectShowingWait(const char* const* keys, const char* const* values, bool* timedOut);
    // Whether the server answers a new connection's first message within
    // kServerPingSeconds.
    bool serverAnswers() const;
    // One request of several statements, each with its parameters, sent as
    // one pipeline and answered together; a write begun since the last
    // request (beginWrite) begins in front of them. results: each
    // statement's result, null where none came; beginFailure: the begin's
    // or the lock's failed result, when it failed. false when nothing could
    // be sent that way.
    struct Query {
        QByteArray sql;
        int n = 0;
        const Oid* types = nullptr;
        const char* const* values = nullptr;
    };
    bool pipeline(const std::vector<Query>& queries, std::vector<PGresult*>* results,
                  PGresult** beginFailure);
    // Sends the write begun by beginWrite() now, in a request of its own;
    // false with its failed result.
    bool startWrite(PGresult** failure);
    void dropBegin() {
        beginPending_ = false;
        if (failedBegin_)
            pq().PQclear(failedBegin_);
        failedBegin_ = nullptr;
    }
    // Reads whatever the server has sent since the last command: a server
    // that went away has left a notice and the end of the stream.
    bool serverStillThere() {
        for (int i = 0; i < 16; ++i) {
            if (!pq().PQconsumeInput(conn_) || pq().PQstatus(conn_) != CONNECTION_OK)
                return false;
            pollfd p{pq().PQsocket(conn_), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return true;
        }
        return true;
    }
    // What a lost connection means for the user comes first, in Russian;
    // libpq's own words (in the system's language) close it for whoever
    // looks into the failure.
    QString lostText(const QString& engineText, const QString& consequence = QString()) const {
        QString message =
            silent_
                ? QStringLiteral("Сервер базы данных %1 не отвечает, соединение с ним прервано.")
                      .arg(where())
                : QStringLiteral("Потеряно соединение с сервером базы данных %1.").arg(where());
        if (!consequence.isEmpty())
            message += QLatin1Char(' ') + consequence;
        return withEngineText(message, engineText);
    }

    ServerAddress address_;
    QString password_;
    PGconn* conn_ = nullptr;
    bool lost_ = false;
    // The last connection was cut because the server stayed silent.
    bool silent_ = false;
    // The columns of every table the login may see, by the table's lower-case
    // name (names as stored, whether each holds whole numbers): read once
    // with the open instead of one request per table and view, and read
    // again after any change of the schema made here or a table asked for
    // that it does not hold.
    struct Column {
        QString name;
        bool isInteger;
    };
    QHash<QString, QVector<Column>> catalog_;
    bool catalogRead_ = false;
    void noteCatalog(PGresult* res);
    // The connection's parameters as libpq takes them (for the probe of a
    // silent server); the pointers lead into connText_.
    QVector<QByteArray> connText_;
    QVector<const char*> connKeys_, connValues_;
    bool inTx_ = false;
    // A write begun that the server has not heard of yet: BEGIN and the
    // write lock travel with the write's first request, instead of a round
    // trip of their own. failedBegin_: the answer when they failed in a
    // batch, given to the next request made in the write.
    bool beginPending_ = false;
    PGresult* failedBegin_ = nullptr;
    // The functions of the textbook's schema (name(types)), read with the
    // open.
    QSet<QString> functions_;
    QByteArray txId_;
    qint64 lastInsert_ = 0;
    qint64 changes_ = 0;
    int busyMs_ = Connection::kBusyTimeoutMs;
    QSet<PgStatement*> statements_;
    friend class PgStatement;
};

PgStatement::~PgStatement() {
    if (engine_)
        engine_->forget(this);
    pq().PQclear(res_);
}

bool PgStatement::run(QString* error) {
    if (!engine_) {
        *error = QStringLiteral("Нет соединения с базой данных.");
        return false;
    }
    pq().PQclear(res_);
    res_ = nullptr;
    row_ = -1;
    unnoted_ = false;
    const QVector<const char*> ptrs = valuePointers();
    // Untyped first, so that the server reads each value as its column's
    // type (as the file does); typed only where the server cannot tell.
    QVector<Oid> untyped(sql_.params, 0);
    QString e;
    QByteArray state;
    PGresult* res =
        engine_->execute(sql_.sql, sql_.params, untyped.constData(), ptrs.constData(), &e, &state);
    if (!res && state == "42P18")  // indeterminate_datatype
        res = engine_->execute(sql_.sql, sql_.params, types_.constData(), ptrs.constData(), &e);
    if (!res) {
        failed_ = true;
        failure_ = e;
        *error = e;
        return false;
    }
    res_ = res;
    engine_->noteResult(res_, returnsKey_);
    if (!afterRun_.isEmpty()) {
        const qint64 changed = engine_->rowsChanged();
        PGresult* after = engine_->execute(afterRun_, 0, nullptr, nullptr, &e);
        if (!after) {
            pq().PQclear(res_);
            res_ = nullptr;
            failed_ = true;
            failure_ = e;
            *error = e;
            return false;
        }
        pq().PQclear(after);
        engine_->setRowsChanged(changed);
    }
    noteColumns();
    return true;
}

void PgStatement::noteColumns() {
    visible_.clear();
    colTypes_.clear();
    for (int i = 0; i < pq().PQnfields(res_); ++i)
        if (sql_.namesRowKey || qstrcmp(pq().PQfname(res_, i), "rowid") != 0) {
            visible_.push_back(i);
            colTypes_.push_back(pq().PQftype(res_, i));
        }
}

StatementImpl::Step PgStatement::step(QString* error) {
    if (failed_) {
        *error = failure_;
        return Error;
    }
    if (taken_)
        return Done;
    if (!res_) {
        if (!run(error))
            return Error;
        row_ = -1;
    }
    if (unnoted_ && engine_) {
        engine_->noteResult(res_, returnsKey_);
        unnoted_ = false;
    }
    ++row_;
    if (row_ < pq().PQntuples(res_))
        return Row;
    row_ = pq().PQntuples(res_);
    return Done;
}

// A value of a result as the engines give it: whole numbers as qint64, text
// as QString, nothing for a missing value.
QVariant resultValue(const PGresult* res, int row, int col, Oid type) {
    if (pq().PQgetisnull(res, row, col))
        return {};
    const char* text = pq().PQgetvalue(res, row, col);
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return QVariant::fromValue<qint64>(std::strtoll(text, nullptr, 10));
        case kBool:
            return QVariant::fromValue<qint64>(text[0] == 't' ? 1 : 0);
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return QVariant(QByteArray(text).toDouble());
        default:
            return QString::fromUtf8(text, pq().PQgetlength(res, row, col));
    }
}

QVariant PgStatement::value(int i) const {
    if (!res_ || row_ < 0 || row_ >= pq().PQntuples(res_) || i < 0 || i >= visible_.size())
        return {};
    return resultValue(res_, row_, visible_[i], colTypes_[i]);
}

// A result kept whole by a view; libpq stays loaded for the program's life,
// so the result can outlive its statement and its connection.
class PgKeptRows : public KeptRows {
public:
    PgKeptRows(PGresult* res, QVector<int> visible, QVector<Oid> types)
        : res_(res), visible_(std::move(visible)), types_(std::move(types)) {}
    ~PgKeptRows() override { pq().PQclear(res_); }
    PgKeptRows(const PgKeptRows&) = delete;
    PgKeptRows& operator=(const PgKeptRows&) = delete;
    int rowCount() const override { return pq().PQntuples(res_); }
    QVariant value(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= visible_.size())
            return {};
        return resultValue(res_, row, visible_[column], types_[column]);
    }
    qint64 intValue(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= visible_.size())
            return 0;
        return std::strtoll(pq().PQgetvalue(res_, row, visible_[column]), nullptr, 10);
    }

private:
    PGresult* res_;
    QVector<int> visible_;
    QVector<Oid> types_;
};

std::shared_ptr<const KeptRows> PgStatement::keepRows(QString* error) {
    if (failed_) {
        *error = failure_;
        return nullptr;
    }
    if (taken_ || row_ >= 0)
        return nullptr;
    if (!res_ && !run(error))
        return nullptr;
    auto kept = std::make_shared<PgKeptRows>(res_, visible_, colTypes_);
    res_ = nullptr;
    taken_ = true;
    return kept;
}

bool PgEngine::connect(QString* error) {
    if (!loadLibpq(error))
        return false;
    // A server that goes silent (a network that drops, a server PC that
    // is switched off) is noticed by the system within about ten seconds:
    // keepalives probe an idle connection, and data sent that the server
    // does not acknowledge ends the connection after tcp_user_timeout. The
    // settings every session needs travel with the connection itself
    // instead of a request each.
    const QByteArray options =
        QByteArray(kSessionOptions) +
        " -c standard_conforming_strings=on -c lock_timeout=" + QByteArray::number(busyMs_);
    const std::pair<const char*, QByteArray> params[] = {
        {"host", address_.host.toUtf8()},
        {"port", QByteArray::number(address_.port)},
        {"dbname", address_.database.toUtf8()},
        {"user", address_.user.toUtf8()},
        {"sslmode", address_.sslMode.toUtf8()},
        {"connect_timeout", QByteArray::number(kConnectSeconds)},
        {"keepalives", "1"},
        {"keepalives_idle", "4"},
        {"keepalives_interval", "2"},
        {"keepalives_count", "3"},
        {"tcp_user_timeout", "10000"},
        {"client_encoding", "UTF8"},
        {"application_name", "textbook"},
        {"options", options},
    };
    connText_.clear();
    connKeys_.clear();
    connValues_.clear();
    for (const auto& [key, value] : params) {
        connKeys_ << key;
        connText_ << value;
    }
    // An empty password leaves libpq's own ways: the password file, PGPASSWORD.
    if (!password_.isEmpty()) {
        connKeys_ << "password";
        connText_ << password_.toUtf8();
    }
    for (const QByteArray& v : connText_)
        connValues_ << v.constData();
    connKeys_ << nullptr;
    connValues_ << nullptr;
    const QVector<const char*>& keys = connKeys_;
    const QVector<const char*>& values = connValues_;
    silent_ = false;
    bool timedOut = false;
    PGconn* c = connectShowingWait(keys.constData(), values.constData(), &timedOut);
    if (c && pq().PQstatus(c) == CONNECTION_OK) {
        // The server's notices (a shutdown's warning) are not ours to print.
        pq().PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        conn_ = c;
        lost_ = false;
        ++roundTrips;  // the connection's own exchange, at least one
        return true;
    }
    // For the time limit, what libpq says when it keeps one itself.
    const QString text =
        timedOut ? QStringLiteral("timeout expired")
                 : QString::fromUtf8(c ? pq().PQerrorMessage(c) : "out of memory").trimmed();
    const bool needsPassword = c && pq().PQconnectionNeedsPassword(c);
    const bool usedPassword = c && pq().PQconnectionUsedPassword(c);
    pq().PQfinish(c);
    // The server's own words say what failed; a second, silent probe tells
    // an unreachable server from one that refused us.
    // A server that let the time pass without answering is not asked again.
    const PGPing ping =
        timedOut ? PQPING_NO_RESPONSE : pq().PQpingParams(keys.constData(), values.constData(), 0);
    if (ping == PQPING_NO_RESPONSE || ping == PQPING_NO_ATTEMPT) {
        *error =
            withEngineText(QStringLiteral("Сервер базы данных %1 недоступен.").arg(where()), text);
    } else if (text.contains(QLatin1String("too many clients")) ||
               text.contains(QLatin1String("too many connections")) ||
               text.contains(QLatin1String("connection slots are reserved"))) {
        // SQLSTATE 53300: every connection the server or the role allows is
        // taken. A connection refused at its start carries no SQLSTATE of
        // its own, only the server's words.
        *error = withEngineText(
            QStringLiteral("Сервер базы данных %1: на сервере нет свободных подключений. "
                           "Попробуйте ещё раз через минуту.")
                .arg(where()),
            text);
    } else if (needsPassword) {
        *error = QStringLiteral(
                     "Сервер базы данных %1 требует пароль пользователя «%2»: "
                     "задайте его (DatabasePassword) или файл паролей PostgreSQL.")
                     .arg(where(), address_.user);
    } else if (text.contains(QLatin1String("password authentication failed")) ||
               (usedPassword && text.contains(QLatin1String("authentication")))) {
        *error = QStringLiteral("Сервер базы данных %1 не принял пароль пользователя «%2».")
                     .arg(where(), address_.user);
    } else if (text.contains(QLatin1String("does not exist")) &&
               text.contains(QLatin1String("database"))) {
        *error =
            QStringLiteral("На сервере %1 нет базы данных «%2».").arg(where(), address_.database);
    } else {
        *error = QStringLiteral("Не удалось подключиться к базе данных «%1» на сервере %2: %3")
                     .arg(address_.database, where(), text);
    }
    return false;
}

namespace {

// The columns as the login sees them (information_schema shows only what it
// may use): a table none of whose columns it may read is not there for it.
const char kCatalogSql[] =
    "SELECT table_name::text, column_name::text, data_type::text FROM information_schema.columns "
    "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position";

// The schema's functions as name(types), as hasFunction() asks for them.
const char kFunctionsSql[] =
    "SELECT p.oid::pg_catalog.regprocedure::text FROM pg_catalog.pg_proc p "
    "WHERE p.pronamespace = current_schema()::pg_catalog.regnamespace";

}  // namespace

void PgEngine::noteCatalog(PGresult* res) {
    catalog_.clear();
    for (int i = 0; i < pq().PQntuples(res); ++i) {
        const QString table = QString::fromUtf8(pq().PQgetvalue(res, i, 0)).toLower();
        const QString type = QString::fromUtf8(pq().PQgetvalue(res, i, 2));
        catalog_[table].push_back(
            {QString::fromUtf8(pq().PQgetvalue(res, i, 1)), type == QLatin1String("bigint") ||
                                                                type == QLatin1String("integer") ||
                                                                type == QLatin1String("smallint")});
    }
    catalogRead_ = true;
}

bool PgEngine::open(QString* error) {
    disconnect();
    if (!connect(error))
        return false;
    // The tables with their columns and the hidden keys still without an
    // index, in one request.
    std::vector<PGresult*> earlier;
    QStringList unindexed;
    {
        const QByteArray sql =
            QByteArray(kCatalogSql) + "; " + kFunctionsSql + "; " + kUnindexedKeysSql;
        PGresult* res = request(sql, -1, nullptr, nullptr, &earlier);
        const bool ok = res && pq().PQresultStatus(res) == PGRES_TUPLES_OK && earlier.size() == 2 &&
                        pq().PQresultStatus(earlier[0]) == PGRES_TUPLES_OK &&
                        pq().PQresultStatus(earlier[1]) == PGRES_TUPLES_OK;
        if (!ok) {
            const QString e = resultError(res, conn_);
            pq().PQclear(res);
            for (PGresult* r : earlier)
                pq().PQclear(r);
            *error = QStringLiteral("Не удалось открыть базу данных «%1» на сервере %2: %3")
                         .arg(address_.database, where(), e);
            disconnect();
            return false;
        }
        noteCatalog(earlier[0]);
        functions_.clear();
        for (int i = 0; i < pq().PQntuples(earlier[1]); ++i)
            functions_.insert(QString::fromUtf8(pq().PQgetvalue(earlier[1], i, 0)));
        pq().PQclear(earlier[0]);
        pq().PQclear(earlier[1]);
        for (int i = 0; i < pq().PQntuples(res); ++i)
            unindexed << QString::fromUtf8(pq().PQgetvalue(res, i, 0));
        pq().PQclear(res);
    }
    QStringList missing;
    for (const QString& t : textbookTables())
        if (!catalog_.contains(t.toLower()))
            missing << t;
    if (!missing.isEmpty()) {
        *error = QStringLiteral(
                     "База данных «%1» на сервере %2 не является базой данных учебника: нет "
                     "таблиц %3.")
                     .arg(address_.database, where(), missing.join(QStringLiteral(", ")));
        disconnect();
        return false;
    }
    // Databases made before the hidden keys had their indexes get them on
    // first open. A role that may not make indexes still works, only slower.
    bool needed = false;
    for (const QString& name : unindexed)
        needed = needed || spelling().keyColumn.contains(name.toLower());
    QString e;
    if (needed && !indexRowKeys(false, &e))
        qWarning("textbook: the hidden row keys stay without an index: %s", qPrintable(e));
    return true;
}

bool PgEngine::indexRowKeys(bool inWrite, QString* error) {
    const QByteArray missingSql = kUnindexedKeysSql;
    auto missing = [&](QStringList* tables) {
        PGresult* res = execute(missingSql, 0, nullptr, nullptr, error);
        if (!res)
            return false;
        for (int i = 0; i < pq().PQntuples(res); ++i) {
            const QString name = QString::fromUtf8(pq().PQgetvalue(res, i, 0));
            if (spelling().keyColumn.contains(name.toLower()))
                tables->append(name);
        }
        pq().PQclear(res);
        return true;
    };
    QStringList tables;
    if (!missing(&tables))
        return false;
    if (tables.isEmpty())
        return true;
    // Under the write lock and looked for again, so that programs opening
    // together make each index once.
    if (!inWrite) {
        if (!beginWrite(error))
            return false;
        tables.clear();
        if (!missing(&tables)) {
            rollbackWrite();
            return false;
        }
    }
    for (const QString& table : tables) {
        const QByteArray sql = QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (rowid)")
                                   .arg(quoted(table + QStringLiteral("_rowid")), quoted(table))
                                   .toUtf8();
        PGresult* res = execute(sql, 0, nullptr, nullptr, error);
        if (!res) {
            if (!inWrite)
                rollbackWrite();
            return false;
        }
        pq().PQclear(res);
    }
    return inWrite || commitWrite(error);
}

bool PgEngine::reconnect(QString* error) {
    if (conn_)
        pq().PQfinish(conn_);
    conn_ = nullptr;
    // A write the old connection never heard of begins on the new one.
    if (failedBegin_)
        dropBegin();
    inTx_ = beginPending_;
    QString e;
    if (!connect(&e)) {
        *error = e;
        return false;
    }
    return true;
}

PGresult* PgEngine::request(const QByteArray& sql, int n, const Oid* types,
                            const char* const* values, std::vector<PGresult*>* earlier) {
    if (failedBegin_) {
        // The write's begin failed in a batch: that is this request's answer.
        PGresult* failure = failedBegin_;
        failedBegin_ = nullptr;
        return failure;
    }
    if (beginPending_) {
        // A statement with parameters travels in one pipeline with the
        // write's begin; a text of several statements cannot, and the begin
        // goes ahead of it.
        std::vector<PGresult*> results;
        PGresult* failure = nullptr;
        if (n >= 0 && pipeline({Query{sql, n, types, values}}, &results, &failure)) {
            if (failure) {
                pq().PQclear(results[0]);
                return failure;
            }
            return results[0];
        }
        if (beginPending_ && !startWrite(&failure))
            return failure;
    }
    ++roundTrips;
    const int sent = n < 0 ? pq().PQsendQuery(conn_, sql.constData())
                           : pq().PQsendQueryParams(conn_, sql.constData(), n, types, values,
                                                    nullptr, nullptr, 0);
    if (!sent)
        return nullptr;
    PGresult* last = nullptr;
    for (;;) {
        if (pq().PQisBusy(conn_) && !awaitAnswer()) {
            // Cut: what libpq read last says so, or the next result does.
        }
        PGresult* r = pq().PQgetResult(conn_);
        if (!r)
            break;
        // As PQexec: the last result, but a failure is not replaced by the
        // results of what came after it.
        if (last && pq().PQresultStatus(last) == PGRES_FATAL_ERROR) {
            pq().PQclear(r);
            continue;
        }
        if (earlier && last)
            earlier->push_back(last);
        else
            pq().PQclear(last);
        last = r;
    }
    return last;
}

bool PgEngine::awaitAnswer() {
    ShownWait waited;
    qint64 heard = 0;  // when the server last sent anything
    bool answered = true;
    while (pq().PQisBusy(conn_)) {
        pollfd p{pq().PQsocket(conn_), POLLIN, 0};
        const int rc = ::poll(&p, 1, kServerWaitStepMs);
        if (rc > 0) {
            if (!pq().PQconsumeInput(conn_))
                break;  // the connection broke; libpq says how
            heard = waited.elapsed();
            if (!pq().PQisBusy(conn_))
                break;
        } else if (rc < 0 && errno != EINTR) {
            break;
        }
        // Told also while a long answer trickles in, so that the window
        // goes on showing the wait.
        waited.step();
        if (waited.elapsed() - heard < kServerSilenceMs)
            continue;
        // A long statement (a lock waited for) is silent too: only a server
        // that does not answer a new connection either is taken for gone.
        if (serverAnswers()) {
            heard = waited.elapsed();
            continue;
        }
        silent_ = true;
        answered = false;
        // libpq then reads the end of the connection and reports it lost.
        ::shutdown(pq().PQsocket(conn_), SHUT_RDWR);
        pq().PQconsumeInput(conn_);
        break;
    }
    return answered;
}

PGconn* PgEngine::connectShowingWait(const char* const* keys, const char* const* values,
                                     bool* timedOut) {
    *timedOut = false;
    PGconn* c = pq().PQconnectStartParams(keys, values, 0);
    if (!c || pq().PQstatus(c) == CONNECTION_BAD)
        return c;
    // libpq leaves the time limit of a connection made step by step to its
    // caller: the same as connect_timeout, for the whole of it.
    ShownWait waited;
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
        if (waited.elapsed() >= kConnectSeconds * 1000) {
            *timedOut = true;
            break;
        }
        pollfd p{pq().PQsocket(c), short(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int rc = ::poll(&p, 1, kServerWaitStepMs);
        if (rc > 0 || p.fd < 0)
            step = pq().PQconnectPoll(c);
        else if (rc < 0 && errno != EINTR)
            break;
        waited.step();
    }
    if (*timedOut) {
        pq().PQfinish(c);
        return nullptr;
    }
    return c;
}

bool PgEngine::serverAnswers() const {
    QVector<const char*> keys = connKeys_, values = connValues_;
    const QByteArray timeout = QByteArray::number(kServerPingSeconds);
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i] && qstrcmp(keys[i], "connect_timeout") == 0)
            values[i] = timeout.constData();
    const PGPing ping = pq().PQpingParams(keys.constData(), values.constData(), 0);
    return ping == PQPING_OK || ping == PQPING_REJECT;
}

PGresult* PgEngine::execute(const QByteArray& sql, int n, const Oid* types,
                            const char* const* values, QString* error, QByteArray* sqlState) {
    if (!conn_) {
        *error = QStringLiteral("Нет соединения с базой данных.");
        return nullptr;
    }
    PGresult* res = request(sql, n, types, values);
    const ExecStatusType s = pq().PQresultStatus(res);
    if (res && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK))
        return res;
    QString text = resultError(res, conn_);
    const QByteArray state = res && pq().PQresultErrorField(res, PG_DIAG_SQLSTATE)
                                 ? QByteArray(pq().PQresultErrorField(res, PG_DIAG_SQLSTATE))
                                 : QByteArray();
    pq().PQclear(res);
    if (pq().PQstatus(conn_) != CONNECTION_OK) {
        // A write transaction still open is gone with the connection.
        const bool wrote = inTx_;
        lost_ = true;
        inTx_ = false;
        *error = lostText(text, wrote ? QStringLiteral("Изменения не сохранены.") : QString());
        return nullptr;
    }
    if (sqlState)
        *sqlState = state;
    *error = engineErrorText(faultOf(state), text);
    return nullptr;
}

std::unique_ptr<StatementImpl> PgEngine::prepare(const QString& sql, QString* error) {
    if (!conn_ && !lost_) {
        *error = QStringLiteral("Нет соединения с базой данных.");
        return nullptr;
    }
    // The next action after a lost connection connects again. A transaction
    // that was open is gone with the old connection.
    if (lost_ || !conn_ || pq().PQstatus(conn_) != CONNECTION_OK) {
        if (!reconnect(error)) {
            lost_ = true;
            return nullptr;
        }
    }
    static const QRegularExpression createTable(QStringLiteral(R"re(^\s*CREATE\s+TABLE\b)re"),
                                                QRegularExpression::CaseInsensitiveOption);
    // A change of the schema made here: the catalog is read again when next
    // asked.
    static const QRegularExpression ddl(QStringLiteral(R"re(^\s*(CREATE|ALTER|DROP)\b)re"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (ddl.match(sql).hasMatch())
        catalogRead_ = false;
    Translated t = translate(createTable.match(sql).hasMatch() ? postgresDdl(sql) : sql);
    bool returnsKey = false;
    static const QRegularExpression insert(QStringLiteral(R"re(^\s*INSERT\s+INTO\s+"?(\w+)"?)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(t.sql);
    const auto m = insert.match(text);
    QString bump;
    if (m.hasMatch() && spelling().tables.contains(m.captured(1).toLower()) &&
        !t.sql.contains("RETURNING") && !t.sql.contains("returning")) {
        t.sql += " RETURNING rowid";
        returnsKey = true;
        // A key given explicitly (as SQLite allows) moves the server's
        // counter past it, so that the next row without one gets a key of
        // its own, as on the file (the largest plus one).
        const QString table = m.captured(1).toLower();
        const QString key = spelling().keyColumn.value(table);
        const int open = text.indexOf(QLatin1Char('('), m.capturedEnd());
        const int close = text.indexOf(QLatin1Char(')'), open);
        const int values =
            text.indexOf(QLatin1String("VALUES"), m.capturedEnd(), Qt::CaseInsensitive);
        if (!key.isEmpty() && open >= 0 && close > open && (values < 0 || open < values)) {
            for (QString col : text.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
                col = col.trimmed().remove(QLatin1Char('"'));
                if (col.compare(key, Qt::CaseInsensitive) == 0) {
                    const QString t2 = quoted(spelling().tables.value(table));
                    bump = QStringLiteral(
                               "SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                               "(SELECT max(%3) FROM %1))")
                               .arg(t2, key, quoted(key));
                    break;
                }
            }
        }
    }
    auto st = std::make_unique<PgStatement>(this, std::move(t), returnsKey);
    st->setAfterRun(bump.toUtf8());
    statements_.insert(st.get());
    return st;
}

bool PgEngine::beginWrite(QString* error) {
    if (lost_ || !conn_ || pq().PQstatus(conn_) != CONNECTION_OK) {
        if (!reconnect(error)) {
            lost_ = true;
            return false;
        }
    }
    // Nothing is sent yet: the begin and the write lock go with the
    // write's first request (request(), pipeline()). Until then no other
    // writer waits for this one, and it holds nothing.
    dropBegin();
    beginPending_ = true;
    txId_.clear();
    inTx_ = true;
    return true;
}

bool PgEngine::startWrite(PGresult** failure) {
    beginPending_ = false;
    PGresult* res = request("BEGIN; " + writeLockSql());
    if (pq().PQresultStatus(res) != PGRES_TUPLES_OK) {
        *failure = res;
        return false;
    }
    txId_ = QByteArray(pq().PQgetvalue(res, 0, 1));
    pq().PQclear(res);
    return true;
}

bool PgEngine::pipeline(const std::vector<Query>& queries, std::vector<PGresult*>* results,
                        PGresult** beginFailure) {
    results->assign(queries.size(), nullptr);
    *beginFailure = nullptr;
    if (!conn_ || pq().PQstatus(conn_) != CONNECTION_OK || !pq().PQenterPipelineMode(conn_))
        return false;
    const bool begin = beginPending_;
    beginPending_ = false;
    std::vector<Query> all;
    if (begin) {
        all.push_back(Query{"BEGIN"});
        all.push_back(Query{writeLockSql()});
    }
    all.insert(all.end(), queries.begin(), queries.end());
    ++roundTrips;
    bool sent = true;
    for (const Query& q : all)
        sent = sent && pq().PQsendQueryParams(conn_, q.sql.constData(), q.n, q.types, q.values,
                                              nullptr, nullptr, 0);
    sent = sent && pq().PQpipelineSync(conn_);
    // Each statement's answer ends with a null result; the pipeline's with
    // its sync.
    std::vector<PGresult*> got(all.size(), nullptr);
    size_t index = 0;
    while (sent && index <= all.size()) {
        if (pq().PQisBusy(conn_) && !awaitAnswer()) {
            // Cut: libpq reports the connection lost.
        }
        PGresult* r = pq().PQgetResult(conn_);
        if (!r) {
            if (pq().PQstatus(conn_) != CONNECTION_OK)
                break;
            ++index;
            continue;
        }
        if (pq().PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            pq().PQclear(r);
            break;
        }
        if (index < got.size() && !got[index])
            got[index] = r;
        else
            pq().PQclear(r);
    }
    if (!pq().PQexitPipelineMode(conn_) && pq().PQstatus(conn_) == CONNECTION_OK) {
        // Answers the loop did not read: the connection cannot be trusted to
        // pair the next request with its answer, and is made again.
        pq().PQfinish(conn_);
        conn_ = nullptr;
    }
    if (!conn_ || pq().PQstatus(conn_) != CONNECTION_OK)
        lost_ = true;
    size_t first = 0;
    if (begin) {
        first = 2;
        const bool begun = got[0] && pq().PQresultStatus(got[0]) == PGRES_COMMAND_OK && got[1] &&
                           pq().PQresultStatus(got[1]) == PGRES_TUPLES_OK;
        if (begun) {
            txId_ = QByteArray(pq().PQgetvalue(got[1], 0, 1));
            pq().PQclear(got[0]);
            pq().PQclear(got[1]);
        } else {
            // The failure that came first speaks for the write; a cut
            // connection left none.
            const bool beginFailed = got[0] && pq().PQresultStatus(got[0]) != PGRES_COMMAND_OK;
            *beginFailure = beginFailed ? got[0] : got[1];
            pq().PQclear(beginFailed ? got[1] : got[0]);
            if (!*beginFailure) {
                for (size_t i = first; i < got.size(); ++i)
                    pq().PQclear(got[i]);
                return true;
            }
        }
    }
    for (size_t i = first; i < got.size(); ++i)
        (*results)[i - first] = got[i];
    return true;
}

void PgEngine::runTogether(const std::vector<StatementImpl*>& statements) {
    std::vector<PgStatement*> batch;
    for (StatementImpl* s : statements) {
        auto* st = dynamic_cast<PgStatement*>(s);
        if (st && st->engine_ == this && st->waitsToRun())
            batch.push_back(st);
    }
    // One statement gains nothing here: it runs as it always does, with a
    // pending begin in front of it all the same.
    if (batch.size() < 2 || failedBegin_ || lost_ || !conn_ ||
        pq().PQstatus(conn_) != CONNECTION_OK)
        return;
    static const QRegularExpression select(QStringLiteral(R"re(^\s*SELECT\b)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    bool reads = true;
    for (PgStatement* st : batch)
        reads = reads && select.match(QString::fromUtf8(st->sql_.sql)).hasMatch();
    // Reads outside a write see one snapshot: a detail read with its master
    // belongs to the master row read with it.
    const bool snapshot = reads && !inTx_ && pq().PQtransactionStatus(conn_) == PQTRANS_IDLE;
    std::vector<QVector<const char*>> values;
    std::vector<QVector<Oid>> untyped;
    std::vector<Query> queries;
    if (snapshot)
        queries.push_back(Query{"BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"});
    for (PgStatement* st : batch) {
        values.push_back(st->valuePointers());
        untyped.push_back(QVector<Oid>(st->sql_.params, 0));
    }
    for (size_t i = 0; i < batch.size(); ++i)
        queries.push_back(Query{batch[i]->sql_.sql, batch[i]->sql_.params, untyped[i].constData(),
                                values[i].constData()});
    if (snapshot)
        queries.push_back(Query{"COMMIT"});
    std::vector<PGresult*> results;
    PGresult* beginFailure = nullptr;
    if (!pipeline(queries, &results, &beginFailure))
        return;
    if (beginFailure) {
        // Said by the write's next request, as if it had begun there.
        failedBegin_ = beginFailure;
        for (PGresult* r : results)
            pq().PQclear(r);
        return;
    }
    const size_t first = snapshot ? 1 : 0;
    bool failed = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        PGresult* r = results[first + i];
        results[first + i] = nullptr;
        const ExecStatusType s = pq().PQresultStatus(r);
        if (r && !failed && (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK)) {
            batch[i]->adopt(r);
            continue;
        }
        if (r && s == PGRES_FATAL_ERROR && !failed) {
            failed = true;
            // Outside a write a statement that failed runs again on its own
            // and says why there; inside one the write has failed with it.
            if (inTx_)
                batch[i]->adoptFailure(
                    engineErrorText(faultOf(sqlStateOf(r)), resultError(r, conn_)));
        }
        pq().PQclear(r);
    }
    for (PGresult* r : results)
        pq().PQclear(r);
    if (snapshot && conn_ && pq().PQstatus(conn_) == CONNECTION_OK &&
        pq().PQtransactionStatus(conn_) != PQTRANS_IDLE)
        pq().PQclear(request("ROLLBACK"));
}

bool PgEngine::commitWrite(QString* error) {
    if (beginPending_) {
        // Nothing was written: there is nothing to end.
        dropBegin();
        inTx_ = false;
        return true;
    }
    // A server that has gone since the last command has said so on the
    // socket already: then COMMIT is never sent, and the write is
    // certainly not stored.
    if (!conn_ || !serverStillThere() || pq().PQstatus(conn_) != CONNECTION_OK) {
        const QString text =
            conn_ ? QString::fromUtf8(pq().PQerrorMessage(conn_)).trimmed() : QString();
        lost_ = true;
        inTx_ = false;
        *error = lostText(text, QStringLiteral("Изменения не сохранены."));
        return false;
    }
    PGresult* res = request("COMMIT");
    // A transaction the server had already failed ends in ROLLBACK even
    // though the COMMIT itself "succeeds": only the tag COMMIT means stored.
    const bool stored = pq().PQresultStatus(res) == PGRES_COMMAND_OK &&
                        qstrcmp(pq().PQcmdStatus(res), "COMMIT") == 0;
    const QString text = resultError(res, conn_);
    const QByteArray state = sqlStateOf(res);
    pq().PQclear(res);
    inTx_ = false;
    if (stored)
        return true;
    if (pq().PQstatus(conn_) == CONNECTION_OK) {
        *error = text.isEmpty() ? QStringLiteral("Транзакция прервана, изменения не сохранены.")
                                : engineErrorText(faultOf(state), text);
        rollbackWrite();
        return false;
    }
    // The connection broke around COMMIT: whether the server stored the
    // write can only be asked of it again.
    lost_ = true;
    QString e;
    if (!reconnect(&e)) {
        *error = lostText(
            text, QStringLiteral("Неизвестно, сохранены ли последние изменения: проверьте их, "
                                 "когда сервер снова будет доступен."));
        lost_ = true;
        return false;
    }
    const char* values[] = {txId_.constData()};
    PGresult* st = request("SELECT pg_xact_status($1::xid8)", 1, nullptr, values);
    const QByteArray status = pq().PQresultStatus(st) == PGRES_TUPLES_OK && pq().PQntuples(st) == 1
                                  ? QByteArray(pq().PQgetvalue(st, 0, 0))
                                  : QByteArray();
    pq().PQclear(st);
    if (status == "committed")
        return true;
    *error = lostText(text, QStringLiteral("Изменения не сохранены."));
    return false;
}

bool PgEngine::tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger,
                            QString* error) {
    // A table the catalog does not hold may have been made since it was
    // read (by another program): it is read again once.
    if (!catalogRead_ || !catalog_.contains(table.toLower())) {
        if (lost_ || !conn_ || pq().PQstatus(conn_) != CONNECTION_OK) {
            if (!reconnect(error)) {
                lost_ = true;
                return false;
            }
        }
        PGresult* res = execute(kCatalogSql, 0, nullptr, nullptr, error);
        if (!res)
            return false;
        noteCatalog(res);
        pq().PQclear(res);
    }
    for (const Column& c : catalog_.value(table.toLower())) {
        if (c.name == QLatin1String("rowid"))
            continue;
        *names << spelled(c.name);
        isInteger->push_back(c.isInteger);
    }
    if (names->isEmpty()) {
        *error = QStringLiteral("Нет таблицы %1.").arg(table);
        return false;
    }
    return true;
}

class PgSession : public ServerSession {
public:
    PgSession(const ServerAddress& address, const QString& password) : engine_(address, password) {}
    bool connect(QString* error) { return engine_.connectOnly(error); }
    bool run(const QString& sql, QString* error) override {
        PGconn* conn = engine_.handle();
        if (!conn) {
            *error = QStringLiteral("Нет соединения с базой данных.");
            return false;
        }
        // The simple query protocol: several statements in one text.
        PGresult* res = pq().PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType s = pq().PQresultStatus(res);
        const bool ok = res && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
        if (!ok)
            *error = resultError(res, conn);
        pq().PQclear(res);
        return ok;
    }
    bool query(const QString& sql, const QVector<QVariant>& params,
               QVector<QVector<QVariant>>* rows, QString* error) override {
        QVector<QByteArray> texts(params.size());
        QVector<const char*> ptrs(params.size());
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            if (!v.isValid() || v.isNull()) {
                ptrs[i] = nullptr;
                continue;
            }
            texts[i] = v.toString().toUtf8();
            ptrs[i] = texts[i].constData();
        }
        QString e;
        PGresult* res =
            engine_.execute(sql.toUtf8(), int(params.size()), nullptr, ptrs.constData(), &e);
        if (!res) {
            *error = e;
            return false;
        }
        rows->clear();
        for (int r = 0; r < pq().PQntuples(res); ++r) {
            QVector<QVariant> row;
            for (int c = 0; c < pq().PQnfields(res); ++c)
                row << (pq().PQgetisnull(res, r, c)
                            ? QVariant()
                            : QVariant(QString::fromUtf8(pq().PQgetvalue(res, r, c),
                                                         pq().PQgetlength(res, r, c))));
            rows->push_back(row);
        }
        pq().PQclear(res);
        return true;
    }

private:
    PgEngine engine_;
};

}  // namespace

std::unique_ptr<ServerSession> openServerSession(const ServerAddress& address,
                                                 const QString& password, QString* error) {
    auto s = std::make_unique<PgSession>(address, password);
    if (!s->connect(error))
        return nullptr;
    return s;
}

std::unique_ptr<Engine> makePostgresEngine(const ServerAddress& address, const QString& password) {
    return std::make_unique<PgEngine>(address, password);
}

QString postgresDdl(const QString& statement) {
    static const QRegularExpression create(
        QStringLiteral(
            R"re(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?("?\w+"?)\s*\((.*)\)\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = create.match(statement);
    if (!m.hasMatch())
        return statement;
    QStringList defs;
    QString keyColumn;
    static const QRegularExpression intKey(
        QStringLiteral(R"re(\bINTEGER\s+PRIMARY\s+KEY(\s+AUTOINCREMENT)?)re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression integer(QStringLiteral(R"re(\bINTEGER\b)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression real(QStringLiteral(R"re(\bREAL\b)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (QString def : m.captured(2).split(QLatin1Char(','))) {
        def = def.trimmed();
        if (intKey.match(def).hasMatch()) {
            keyColumn = def.section(QLatin1Char(' '), 0, 0);
            def.replace(intKey,
                        QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
        } else {
            def.replace(integer, QStringLiteral("BIGINT"));
            def.replace(real, QStringLiteral("DOUBLE PRECISION"));
        }
        defs << def;
    }
    defs << (keyColumn.isEmpty()
                 ? QStringLiteral("rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                 : QStringLiteral("rowid BIGINT GENERATED ALWAYS AS (%1) STORED").arg(keyColumn));
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(m.captured(1), defs.join(QStringLiteral(", ")));
}

bool createServerTables(const ServerAddress& address, const QString& password,
                        const QStringList& statements, QString* error) {
    PgEngine engine(address, password);
    if (!engine.connectOnly(error))
        return false;
    QString e;
    PGresult* res = engine.execute(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()", 0,
        nullptr, nullptr, &e);
    if (!res) {
        *error = e;
        return false;
    }
    QStringList present;
    for (int i = 0; i < pq().PQntuples(res); ++i)
        present << QString::fromUtf8(pq().PQgetvalue(res, i, 0)).toLower();
    pq().PQclear(res);
    QStringList clash;
    for (const QString& t : textbookTables())
        if (present.contains(t.toLower()))
            clash << t;
    if (!clash.isEmpty()) {
        *error = QStringLiteral("В базе данных «%1» на сервере %2:%3 уже есть таблицы %4.")
                     .arg(address.database, address.host)
                     .arg(address.port)
                     .arg(clash.join(QStringLiteral(", ")));
        return false;
    }
    if (!engine.beginWrite(error))
        return false;
    for (const QString& statement : statements) {
        auto st = engine.prepare(statement, error);
        if (!st || st->step(error) == StatementImpl::Error) {
            engine.rollbackWrite();
            return false;
        }
    }
    if (!engine.indexRowKeys(true, error)) {
        engine.rollbackWrite();
        return false;
    }
    return engine.commitWrite(error);
}

}  // namespace tb::engine

namespace tb {

quint64 serverRoundTrips() {
    return engine::roundTrips.load();
}

void setServerWaitHandler(std::function<void(ServerWait)> handler) {
    engine::waitHandler() = std::move(handler);
}

}  // namespace tb
