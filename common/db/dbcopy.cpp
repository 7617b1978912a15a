#include "common/db/dbcopy.h"

#include <QCryptographicHash>

#include "common/db/connection.h"
#include "common/db/schema.h"

namespace tb {

namespace {

void addValue(QCryptographicHash& h, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        h.addData(QByteArrayView("N;"));
        return;
    }
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            h.addData(QByteArray("I") + QByteArray::number(v.toLongLong()) + ';');
            break;
        case QMetaType::Double:
            h.addData(QByteArray("D") + QByteArray::number(v.toDouble(), 'g', 17) + ';');
            break;
        default: {
            const QByteArray t = v.toString().toUtf8();
            h.addData(QByteArray("T") + QByteArray::number(t.size()) + ':' + t);
        }
    }
}

// The table's columns in the source's order, and the same names as the
// target spells them; a column the target lacks refuses the copy.
bool columnsOf(Connection& c, const QString& table, QStringList* names, QString* error) {
    QVector<bool> isInteger;
    if (!c.tableColumns(table, names, &isInteger)) {
        *error = QStringLiteral("%1: таблица %2: %3").arg(c.databasePath(), table, c.error());
        return false;
    }
    return true;
}

QString selectAll(Connection& c, const QString& table, const QStringList& cols) {
    QStringList quoted;
    for (const QString& col : cols)
        quoted << c.quoteIdent(col);
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(quoted.join(QStringLiteral(", ")), c.quoteIdent(table), c.rowKeyColumn());
}

}  // namespace

QStringList copiedTables() {
    return textbookTables() + attemptLogTables();
}

bool tableDigest(Connection& c, const QString& table, TableDigest* digest, QString* error) {
    QStringList cols;
    if (!columnsOf(c, table, &cols, error))
        return false;
    // Columns in a fixed order (by name), so that two engines that list them
    // differently give one digest.
    std::sort(cols.begin(), cols.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    Statement st = c.prepare(selectAll(c, table, cols));
    QCryptographicHash h(QCryptographicHash::Sha256);
    qint64 n = 0;
    while (st.next()) {
        for (int i = 0; i < cols.size(); ++i)
            addValue(h, st.value(i));
        h.addData(QByteArrayView("\n"));
        ++n;
    }
    if (!st.isValid() || !st.error().isEmpty()) {
        *error = QStringLiteral("%1: таблица %2: %3")
                     .arg(c.databasePath(), table, st.error().isEmpty() ? c.error() : st.error());
        return false;
    }
    digest->rows = n;
    digest->sha256 = h.result();
    return true;
}

// The tables of c that a copy reads or writes: the seven, and the attempt
// log where c holds it (a textbook made before the log has none).
QStringList tablesIn(Connection& c) {
    return hasAttemptLog(c) ? copiedTables() : textbookTables();
}

bool holdsRows(Connection& c, bool* any, QString* error) {
    *any = false;
    for (const QString& table : tablesIn(c)) {
        if (table == QLatin1String("SchemaVersion"))
            continue;
        Statement st =
            c.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(c.quoteIdent(table)));
        if (!st.next()) {
            *error =
                QStringLiteral("%1: таблица %2: %3")
                    .arg(c.databasePath(), table, st.error().isEmpty() ? c.error() : st.error());
            return false;
        }
        if (st.value(0).toLongLong() > 0)
            *any = true;
    }
    return true;
}

namespace {

bool copyFailed(const QString& table, const QString& what, QString* error) {
    *error = QStringLiteral("Копия не записана (таблица %1): %2").arg(table, what);
    return false;
}

// The source's columns of every copied table; the target must have them all.
bool copiedColumns(Connection& source, Connection& target, const QStringList& tables,
                   QVector<QStringList>* columns, QString* error) {
    for (const QString& table : tables) {
        QStringList cols, targetCols;
        if (!columnsOf(source, table, &cols, error) ||
            !columnsOf(target, table, &targetCols, error))
            return false;
        for (const QString& col : cols)
            if (!targetCols.contains(col, Qt::CaseInsensitive)) {
                *error = QStringLiteral("В «%1» в таблице %2 нет поля %3.")
                             .arg(target.databasePath(), table, col);
                return false;
            }
        *columns << cols;
    }
    return true;
}

// The target's rows of the table replaced by the source's.
bool copyTable(Connection& source, Connection& target, const QString& table,
               const QStringList& cols, QString* error) {
    if (!target.exec(QStringLiteral("DELETE FROM %1").arg(target.quoteIdent(table))))
        return copyFailed(table, target.error(), error);
    QStringList quoted, marks;
    for (const QString& col : cols) {
        quoted << target.quoteIdent(col);
        marks << QStringLiteral("?");
    }
    Statement insert =
        target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(target.quoteIdent(table), quoted.join(QStringLiteral(", ")),
                                marks.join(QStringLiteral(", "))));
    if (!insert.isValid())
        return copyFailed(table, target.error(), error);
    Statement read = source.prepare(selectAll(source, table, cols));
    while (read.next()) {
        for (int i = 0; i < cols.size(); ++i)
            insert.bind(i + 1, read.value(i));
        if (!insert.exec())
            return copyFailed(table, insert.error(), error);
        insert.reset();
    }
    if (!read.isValid() || !read.error().isEmpty())
        return copyFailed(table, read.error().isEmpty() ? source.error() : read.error(), error);
    return true;
}

// A server's counters for keys given explicitly go on after the copied
// ones, so that the next new student or question gets a key of its own.
bool restartServerCounters(Connection& target, QString* error) {
    Statement ids = target.prepare(
        QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND is_identity = 'YES'"));
    QVector<QPair<QString, QString>> identity;
    while (ids.next())
        identity.push_back({ids.value(0).toString(), ids.value(1).toString()});
    if (!ids.error().isEmpty())
        return copyFailed(QString(), ids.error(), error);
    for (const auto& [table, col] : identity) {
        if (!target.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), "
                                        "(SELECT coalesce(max(%1), 0) + 1 FROM %2), false)")
                             .arg(target.quoteIdent(col), target.quoteIdent(table)),
                         {target.quoteIdent(table), col}))
            return copyFailed(table, target.error(), error);
    }
    return true;
}

// What the target holds against what the source holds, table by table.
bool sameContents(Connection& source, Connection& target, const QStringList& tables,
                  QString* error) {
    for (const QString& table : tables) {
        TableDigest a, b;
        if (!tableDigest(source, table, &a, error) || !tableDigest(target, table, &b, error))
            return false;
        if (a.rows != b.rows)
            return copyFailed(
                table, QStringLiteral("строк в копии: %1, в источнике: %2").arg(b.rows).arg(a.rows),
                error);
        if (a.sha256 != b.sha256)
            return copyFailed(table, QStringLiteral("строки копии отличаются от исходных"), error);
    }
    return true;
}

}  // namespace

bool copyDatabase(Connection& source, Connection& target, bool replace, QString* error) {
    bool full = false;
    if (!holdsRows(target, &full, error))
        return false;
    if (full && !replace) {
        *error = QStringLiteral(
                     "В «%1» уже есть данные; чтобы заменить их копией, повторите с --replace.")
                     .arg(target.databasePath());
        return false;
    }
    // A source without the attempt log has no attempts to copy; a target
    // without it could not keep the source's, which are not to be lost.
    const QStringList tables = tablesIn(source);
    if (tables.size() > tablesIn(target).size()) {
        *error = QStringLiteral(
                     "В «%1» нет журнала попыток, а в «%2» он есть: добавьте его (textbook-db "
                     "upgrade) и повторите копирование.")
                     .arg(target.databasePath(), source.databasePath());
        return false;
    }
    QVector<QStringList> columns;
    if (!copiedColumns(source, target, tables, &columns, error))
        return false;
    Transaction scope(target);
    if (!scope.isActive()) {
        *error = scope.error();
        return false;
    }
    for (int t = 0; t < tables.size(); ++t)
        if (!copyTable(source, target, tables[t], columns[t], error))
            return false;
    // The target's own attempts belonged to the textbook it held before.
    if (tables.size() < tablesIn(target).size()) {
        for (const QString& table : {QStringLiteral("AttemptAnswers"), QStringLiteral("Attempts")})
            if (!target.exec(QStringLiteral("DELETE FROM %1").arg(target.quoteIdent(table)))) {
                *error = target.error();
                return false;
            }
    }
    if (target.isServer() && !restartServerCounters(target, error))
        return false;
    // The check runs inside the transaction: a copy that differs is never
    // committed.
    if (!sameContents(source, target, tables, error))
        return false;
    if (!scope.commit()) {
        *error = scope.error();
        return false;
    }
    return true;
}

}  // namespace tb
