#include "reader/logic/signin.h"

#include <QHashFunctions>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

#include "common/classroom/classroom.h"
#include "common/course/collation.h"
#include "common/course/passwords.h"
#include "common/db/dataset.h"

namespace reader {

namespace {

const QString kName = QStringLiteral("Name");
const QString kPass = QStringLiteral("Pass");

QString nameAt(const tb::Dataset& users, int row, int field) {
    const QVariant& v = users.valueAt(row, field);
    return v.isNull() ? QString() : v.toString();
}

// qHash of the text turned to upper case. The letters of Russian and
// English names (ASCII, the rest of Latin-1 but ß, Cyrillic) each turn into
// one upper-case letter, as toUpper turns them, and are turned here without
// an upper-case copy of every name; a text with any other character (ß
// becomes SS) is turned by toUpper itself.
size_t upperCaseHash(QStringView text) {
    QVarLengthArray<char16_t, 64> upper(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            upper[i] = c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
        else if (c >= 0x430 && c <= 0x44F)  // а..я
            upper[i] = char16_t(c - 0x20);
        else if (c >= 0x450 && c <= 0x45F)  // ѐ..џ, ё among them
            upper[i] = char16_t(c - 0x50);
        else if ((c < 0x100 && c != 0xDF) || (c >= 0x400 && c < 0x530))
            upper[i] = char16_t(QChar::toUpper(char32_t(c)));
        else
            return qHash(QStringView(text.toString().toUpper()));
    }
    return qHash(QStringView(upper.constData(), upper.size()));
}

// Hashes of the upper-case names beside their rows, sorted: one block of
// plain numbers instead of a node and a copy of the name per student.
std::vector<std::pair<size_t, int>> indexOf(const QStringList& names) {
    std::vector<std::pair<size_t, int>> index;
    index.reserve(size_t(names.size()));
    for (int row = 0; row < names.size(); ++row)
        index.emplace_back(upperCaseHash(names[row]), row);
    std::sort(index.begin(), index.end());
    return index;
}

}  // namespace

SignInRules::SignInRules(tb::Dataset& users) : users_(users) {
    // Moves do not change the rows and keep the index; anything that does
    // (opening, closing, editing, storing, deleting, refreshing) drops it.
    QObject::connect(&users_, &tb::Dataset::dataChanged, &watcher_, [this] { dropIndex(); });
}

SignInRules::~SignInRules() {
    dropIndex();
}

void SignInRules::dropIndex() {
    if (pendingIndex_.valid())
        pendingIndex_.wait();
    pendingIndex_ = {};
    indexed_ = false;
    rowOfName_.clear();
}

bool SignInRules::takeIndex() {
    if (pendingIndex_.valid() &&
        pendingIndex_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        rowOfName_ = pendingIndex_.get();
        indexed_ = true;
    }
    return indexed_;
}

QStringList SignInRules::names() {
    QStringList names;
    const int field = users_.fieldIndex(kName);
    const int n = users_.recordCount();
    names.reserve(n);
    for (int row = 0; row < n; ++row)
        names << (field < 0 ? QString() : nameAt(users_, row, field));

    // The names are all at hand: the index is built from them on a thread
    // of its own while the list is sorted and the dialog waits for the
    // user, and taken over at the first look-up once it is ready. It reads
    // its own copy of the list only. It starts before the sort: a student
    // who presses OK at once would otherwise wait for the sort and the
    // index one after the other.
    // The copy is let go on that thread too, when the index is done: kept
    // with the result, its hundred thousand names would be let go on this
    // thread at the look-up, after OK (most of a millisecond).
    if (!indexed_ && !pendingIndex_.valid() && field >= 0 && !users_.isEditing())
        pendingIndex_ = std::async(std::launch::async, [copy = names]() mutable {
            const QStringList own = std::move(copy);
            return indexOf(own);
        });

    QStringList sorted;
    sorted.reserve(n);
    for (const int i : tb::collationOrder(names))
        sorted << names[i];
    return sorted;
}

int SignInRules::firstRowOf(const QString& name, int field) const {
    const QString wanted = name.toUpper();
    const size_t hash = upperCaseHash(name);
    auto it = std::lower_bound(rowOfName_.begin(), rowOfName_.end(), std::make_pair(hash, -1));
    // Rows of one hash stand in row order: the first true match is the
    // first row of that name.
    for (; it != rowOfName_.end() && it->first == hash; ++it) {
        if (nameAt(users_, it->second, field).toUpper() == wanted)
            return it->second;
    }
    return -1;
}

int SignInRules::walkFor(const QString& name, int field) const {
    // The hash of each stored name against that of the name typed, as the
    // index compares them, without keeping any of them.
    const QString wanted = name.toUpper();
    const size_t hash = upperCaseHash(name);
    const int n = users_.recordCount();
    for (int row = 0; row < n; ++row) {
        const QString stored = nameAt(users_, row, field);
        if (upperCaseHash(stored) == hash && stored.toUpper() == wanted)
            return row;
    }
    return -1;
}

bool SignInRules::UserExists(const QString& name) {
    // The rows are looked through without moving the cursor, and the cursor
    // is moved once onto the match: every move of tblUsers reloads the marks
    // of tblResults.
    const int field = users_.fieldIndex(kName);
    if (field < 0)
        return false;
    // A row in editing is settled first, as the move onto the match would
    // do: a begun row stands among the rows without being counted, so the
    // rows' positions hold only without it.
    if (users_.isEditing() && !users_.checkBrowseMode())
        return false;
    // An index still being built is not waited for: one walk over the rows
    // costs less than the rest of its building. Without any index (none was
    // started, or the rows changed since) one is built for the look-ups to
    // come.
    int row = -1;
    if (takeIndex()) {
        row = firstRowOf(name, field);
    } else if (pendingIndex_.valid()) {
        row = walkFor(name, field);
    } else {
        QStringList names;
        const int n = users_.recordCount();
        names.reserve(n);
        for (int r = 0; r < n; ++r)
            names << nameAt(users_, r, field);
        rowOfName_ = indexOf(names);
        indexed_ = true;
        row = firstRowOf(name, field);
    }
    return row >= 0 && users_.setRecNo(row + 1);
}

SignInRules::Outcome SignInRules::signIn(const QString& name, const QString& typed,
                                         QString* message) {
    if (classroom_)
        return classroomSignIn(name, typed, message);
    const auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        return Outcome::Failed;
    };
    QString error;
    if (UserExists(name)) {
        // The view may read the stored passwords only when they are needed:
        // one that cannot be read is no empty password.
        if (!users_.readCurrentRow()) {
            return fail(users_.error());
        }
        const QString stored = users_.fieldText(kPass);
        if (!tb::PasswordMatches(typed, stored, &error)) {
            if (error.isEmpty())
                return Outcome::WrongPassword;
            // The password could not be checked at all: saying it is wrong
            // would send the student hunting for another one.
            return fail(error);
        }
        // A password still in the plain form of an older database is stored
        // hashed now that it is known to be right. Should that fail (its
        // hashed form included) the student is signed in all the same, and
        // the plain form stays.
        if (tb::isLegacyPlainPassword(stored)) {
            const QString hashed = tb::PasswordHash(typed);
            if (hashed.isEmpty() ||
                !(users_.edit() && users_.setFieldText(kPass, hashed) && users_.post()))
                users_.cancel();
        }
        return Outcome::SignedIn;
    }
    // A new name registers; the stored row becomes the current student.
    // Without its stored form nothing is stored: an empty Pass would let
    // anyone in.
    const QString stored = tb::PasswordHash(typed, &error);
    if (stored.isEmpty()) {
        return fail(error);
    }
    if (!users_.append() || !users_.setFieldText(kName, name) ||
        !users_.setFieldText(kPass, stored) || !users_.post()) {
        error = users_.error();
        users_.cancel();
        return fail(error);
    }
    return Outcome::Registered;
}

void SignInRules::setClassroom(tb::Connection* connection) {
    classroom_ = connection;
    students_.clear();
    token_.clear();
}

bool SignInRules::currentStudent(tb::classroom::Student* student, QString* error) {
    bool ok = false;
    const qint64 id = users_.fieldInt(QStringLiteral("id"), &ok);
    const auto find = [&] {
        for (const tb::classroom::Student& s : students_)
            if (ok && s.id == id) {
                *student = s;
                return true;
            }
        return false;
    };
    if (find())
        return true;
    if (!tb::classroom::listStudents(*classroom_, &students_, error))
        return false;
    if (find())
        return true;
    *error = QStringLiteral(
        "Такого ученика на сервере больше нет: его, должно быть, удалили в журнале.");
    return false;
}

SignInRules::Outcome SignInRules::classroomSignIn(const QString& name, const QString& typed,
                                                  QString* message) {
    namespace cls = tb::classroom;
    token_.clear();
    const auto result = [&](const cls::Session& s, Outcome signedIn) {
        switch (s.outcome) {
            case cls::SignInOutcome::SignedIn:
                token_ = s.token;
                return signedIn;
            case cls::SignInOutcome::WrongPassword:
                return Outcome::WrongPassword;
            case cls::SignInOutcome::Locked:
            case cls::SignInOutcome::Failed:
                break;
        }
        if (message)
            *message = s.message;
        return Outcome::Failed;
    };
    const auto signInKnown = [&]() {
        cls::Student student;
        QString error;
        if (!currentStudent(&student, &error)) {
            if (message)
                *message = error;
            return Outcome::Failed;
        }
        return result(cls::signIn(*classroom_, student, typed), Outcome::SignedIn);
    };
    if (UserExists(name))
        return signInKnown();

    const cls::Session s = cls::registerStudent(*classroom_, name, typed);
    if (s.outcome != cls::SignInOutcome::SignedIn) {
        // Most likely another PC registered the name meanwhile: the list is
        // read again and the name signs in as a known one.
        if (users_.refresh() && UserExists(name))
            return signInKnown();
        return result(s, Outcome::Registered);
    }
    token_ = s.token;
    // The new row, read from the server, becomes the current student.
    if (!users_.refresh() || !users_.locate(QStringLiteral("id"), {s.student})) {
        if (message)
            *message = users_.error();
    }
    return Outcome::Registered;
}

}  // namespace reader
