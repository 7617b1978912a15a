#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <vector>

#include "common/db/connection.h"

namespace tb {

// A view on the connection: a table view (one table, or the rows of it that
// match a master view's current row) or a query view (a parameterised
// select, read only). Every view uses a static cursor: it holds its rows as
// they were when it opened, together with the changes made through it.
//
// Field names match in any letter case. Reading any field of a view without a
// current row, or a missing value, gives empty text. A begun row stands in
// the row list at its place but is not counted by recordCount().
class Dataset : public QObject, public ConnectionClient {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(Connection* connection, QObject* parent = nullptr);
    ~Dataset() override;

    // --- definition (while closed) ---
    void setTable(const QString& table);
    // A query view; parameters are "?" in the text, set with setParam().
    void setQuery(const QString& sql);
    // The whole number of a parameter: decimal text, or empty text / a value
    // that is not a whole number, which binds no value and matches no row.
    void setParam(int index, const QVariant& value);
    void clearParams();
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_ || !query_.isEmpty(); }
    // Master link: show the rows whose detailField equals masterField of the
    // master's current row; follow the master on every move of its cursor.
    void setMaster(Dataset* master, const QString& masterField, const QString& detailField);
    // Order of the rows (ascending), ";"-separated field names.
    void setOrderFields(const QString& fields);
    // Fields of a table view read only when a row's value is first looked
    // at, or the row is changed or deleted, instead of for every row when
    // the view opens: long values that no list shows (the students' stored
    // passwords). ";"-separated field names; not the master field of a
    // detail view, nor a field to locate by.
    void setDeferredFields(const QString& fields);
    const QString& tableName() const { return table_; }
    Connection* connection() const { return conn_; }

    // --- open / close ---
    // Opening a view whose connection is closed opens the connection first.
    bool open();
    // Opens the views (those not open yet) as open() would, one after the
    // other, with their selects sent to a server in one request: a detail
    // that opens with its master reads the rows of the row the master
    // stands on, from the same snapshot. A master stands on its first row
    // once open, or (MasterRow::Last) is moved to its last row (last())
    // before its details open. The first view that could not open, with
    // its error(), or null; those before it stay open.
    enum class MasterRow { First, Last };
    static Dataset* openTogether(const std::vector<Dataset*>& views,
                                 MasterRow at = MasterRow::First);
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }
    // Whether the rows shown are those of a former master row, which could
    // not be read again when the master moved.
    bool isStale() const { return stale_; }
    // Reloads the rows (the navigator's refresh); keeps the current row where
    // it can. A begun or changed row is stored or dropped first.
    bool refresh();

    // --- moving ---
    // Every move first stores a changed begun/edited row, or drops an
    // unchanged one; when the store fails the cursor stays and false returns.
    bool first();
    bool next();
    bool prior();
    bool last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int recordCount() const;
    // 1-based position of the current row, 0 when there is none.
    int recNo() const { return current_ + 1; }
    bool setRecNo(int recNo);
    // ";"-separated field names (blanks around a name ignored) with one value
    // each, compared as text; makes current the first row that matches.
    bool locate(const QString& fields, const QVariantList& values);

    // --- fields ---
    int fieldCount() const { return fields_.size(); }
    QString fieldName(int index) const { return fields_.value(index); }
    int fieldIndex(const QString& name) const;  // -1 when unknown
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    bool isIntegerField(int index) const { return isInt_.value(index); }
    QString fieldText(const QString& name) const;
    qint64 fieldInt(const QString& name, bool* ok = nullptr) const;
    bool isNull(const QString& name) const;
    // Writing puts the current row into editing first (or begins a new row on
    // a view without rows). Empty text clears the field. Text written into a
    // whole-number field is checked when the row is posted.
    bool setFieldText(const QString& name, const QString& text);
    bool setFieldInt(const QString& name, qint64 value);
    bool setFieldValue(int index, const QVariant& value);
    // Reads the deferred fields of the current row, when they are not read
    // yet: false (error() says why) when the row cannot be read, for one
    // because another program has deleted it. Looking at a field reads them
    // too, but gives empty text when that fails: what decides on a value
    // (a password check) calls this first.
    bool readCurrentRow();
    // True once the begun or edited row holds a change of its own.
    bool isModified() const { return modified_; }

    // --- editing ---
    bool append();  // begin a new row at the end
    bool insert();  // begin a new row before the current one
    bool edit();    // begin changing the current row; without rows: append
    bool post();    // store the begun row or the change
    void cancel();  // drop it
    bool remove();  // delete the current row
    // Stores a changed row, drops an unchanged one (leaving a row in a grid).
    bool checkBrowseMode();

    // Rows as the grid shows them, the begun row included.
    int visibleRowCount() const { return rows_.size(); }
    int currentIndex() const { return current_; }
    QVariant displayValue(int row, int field) const;
    // The same value as the view holds it, without a copy: for reading every
    // row of a long view. A null value out of range.
    const QVariant& valueAt(int row, int field) const;
    // The hidden row key of a shown row (the engine's, see
    // Connection::rowKeyColumn).
    qint64 rowKey(int row) const;

    // Text of the last failure (a refused value, an engine error).
    const QString& error() const { return error_; }

    // --- row events, one handler each, as the windows set them ---
    std::function<void(Dataset&)> afterScroll;
    std::function<void(Dataset&)> newRecord;    // initial values: not a change
    std::function<void(Dataset&)> afterInsert;  // values set here are a change
    std::function<bool(Dataset&)> beforePost;   // false: the post is refused
    std::function<void(Dataset&)> afterPost;
    std::function<void(Dataset&)> afterOpen;

signals:
    // The rows or the current row changed: grids repaint.
    void dataChanged();
    void currentChanged(int index);
    void stateChanged();
    // The current row changed but a detail view could not read its rows
    // again (the file locked by another program): it keeps the rows it had
    // and refuses new rows until it is read again. error is the reason.
    void followFailed(const QString& error);

private:
    // The connection closes: so does the view.
    void connectionClosing() override;
    // The connection is going away before us: forget it.
    void connectionDestroyed() override;
    struct Row {
        qint64 key = 0;
        RowValues values;
        bool complete = true;  // false: the deferred fields are not read yet
        // The row's place in kept_ while its values are not converted yet
        // (values then empty), -1 once they are.
        int source = -1;
    };
    // A row in editing as it stood before a post.
    struct Pending {
        State state;
        int position;
        Row row;
        RowValues original;
        bool modified;
    };
    enum class Store { Done, Conflict, Failed };
    // ready: the select already prepared and bound (and perhaps run), by
    // openTogether(); readyFor: the master's row it was made for (when it
    // was made for the master's first or last row rather than its current
    // one), taken only while the master stands there.
    enum class ReadyFor { Current, MasterFirst, MasterLast };
    bool loadRows(Statement* ready = nullptr, ReadyFor readyFor = ReadyFor::Current);
    // What open() does before and after reading the rows.
    bool readColumns();
    bool openRows(Statement* ready, ReadyFor readyFor);
    // The values of a row, converted from the kept result when the row is
    // first looked at or changed; every access to a row's values goes
    // through here.
    RowValues& valuesOf(int row) const;
    // One value of a row, converted on its own when the row's values are
    // not converted yet: a walk over many rows (locate) or a grid's paint
    // converts what it looks at and keeps nothing.
    QVariant peek(int row, int field) const;
    bool isDeferred(int field) const { return deferred_.value(field); }
    // Reads the deferred fields of a row not read yet. Gone: the row is not
    // stored any more (its deferred values stay empty, and a change or a
    // deletion then finds it gone as for any row); Failed: the engine's
    // error in *error.
    enum class Read { Done, Gone, Failed };
    Read readRow(int row, QString* error);
    // The same for a look at a value: reading a deferred value changes no
    // value that the view shows.
    void readRowForLook(int row, int field) const;
    bool leaveRow();
    // Makes a row current (always true).
    bool moveTo(int index);
    // Follows the master's new current row; false when the rows could not
    // be read, which keeps the former ones and the error.
    bool masterScrolled();
    // Refuses new rows while the rows shown are those of a former master row.
    bool checkCurrent();
    bool runBeforePost();
    Store storeInsert(const RowValues& values, qint64* key);
    // readBack, when valid: the row's read-back, sent with the update.
    Store storeUpdate(const RowValues& values, qint64 key, Statement* readBack);
    // The SQL condition naming the row with this key and these values;
    // appends its parameters.
    QString rowMatch(qint64 key, const RowValues& read, QVector<QVariant>* params) const;
    void finishPost(qint64 key, const RowValues& stored);
    // After a write found its row changed or gone: drops the change and
    // shows the row as stored, or takes it out of the view.
    void showStoredRow(qint64 key, const QString& changed, const QString& deleted);
    void undoPost(const Pending& before, qint64 key);
    void undoRemove(int position, const Row& row);
    int indexOfKey(qint64 key) const;
    // Whether a row with these values is one of this view's rows.
    bool belongsHere(const RowValues& values) const;
    // The master's current row was stored: follow it when the link value
    // it now holds is not the one the rows were loaded for.
    void masterPosted();
    // The value the detail rows are selected by: the master field of the
    // master's current row (no value when there is none).
    QVariant masterLinkValue() const;
    // The current row changed: details follow, after-scroll runs. False when
    // a detail could not follow (this view's error then says why).
    bool scrolled();
    bool beginRow(int position);
    // link: what the detail field is compared with (a parameter unless
    // given).
    QString selectSql(const QString& link = QString()) const;
    QString orderSql(bool descending = false) const;
    QString fieldTextAt(int row, int field) const;
    bool convertForStore(const RowValues& in, RowValues* out);
    // Reads one row by its key; false on an engine error, *found tells
    // whether the row exists.
    bool reloadRow(qint64 key, RowValues* values, bool* found, Statement* ready = nullptr);
    Statement reloadStatement(qint64 key);
    void setError(const QString& e) { error_ = e; }
    void emitAll();

    Connection* conn_;
    QString table_;
    QString query_;
    QVector<QVariant> params_;
    bool readOnly_ = false;
    Dataset* master_ = nullptr;
    QString masterField_, detailField_;
    QStringList orderFields_;
    QStringList deferredNames_;
    QVector<bool> deferred_;  // by field, worked out at opening
    QVector<Dataset*> details_;
    QVariant loadedLink_;  // the link value the detail rows were loaded for

    State state_ = State::Inactive;
    QStringList fields_;
    QVector<bool> isInt_;
    QVector<Row> rows_;
    // The result the rows were read from, on an engine that hands it over
    // whole (engine::KeptRows), and the result's column of each field (-1:
    // none, a deferred field).
    std::shared_ptr<const engine::KeptRows> kept_;
    QVector<int> keptColumn_;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    bool inBeforePost_ = false;
    bool stale_ = false;  // the rows could not follow the master
    RowValues original_;  // the row as stored while it is being edited
    QString error_;
};

}  // namespace tb
