#include "reader/signin.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <vector>

#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/passwords.h"

namespace reader {

namespace {

const QString kName = QStringLiteral("Name");
const QString kPass = QStringLiteral("Pass");

QString nameAt(const tb::Dataset& users, int row, int field) {
    const QVariant v = users.displayValue(row, field);
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

SignInRules::SignInRules(tb::Dataset& users, QWidget* dialogParent)
    : users_(users), dialogParent_(dialogParent) {
    // Moves do not change the rows and keep the index; anything that does
    // (opening, closing, editing, storing, deleting, refreshing) drops it.
    QObject::connect(&users_, &tb::Dataset::dataChanged, &watcher_, [this] {
        indexed_ = false;
        rowOfName_.clear();
    });
}

SignInRules::~SignInRules() = default;

QStringList SignInRules::names() {
    QStringList names;
    const int field = users_.fieldIndex(kName);
    const int n = users_.recordCount();
    names.reserve(n);
    for (int row = 0; row < n; ++row)
        names << (field < 0 ? QString() : nameAt(users_, row, field));

    // Each name's collation key is made once; comparing two keys is a plain
    // comparison of bytes, where comparing two names by the collator would
    // work out their weights again at every one of the n log n comparisons.
    // The keys order exactly as the collator does.
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    for (const QString& name : names)
        keys.push_back(collator.sortKey(name));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    QStringList sorted;
    sorted.reserve(n);
    for (const int i : order)
        sorted << names[i];

    // The names are all at hand: the index costs one more pass.
    if (!indexed_ && field >= 0 && !users_.isEditing())
        indexNames(names);
    return sorted;
}

void SignInRules::indexNames(const QStringList& names) {
    rowOfName_.clear();
    rowOfName_.reserve(names.size());
    for (int row = 0; row < names.size(); ++row) {
        const QString folded = names[row].toUpper();
        if (!rowOfName_.contains(folded))
            rowOfName_.insert(folded, row);
    }
    indexed_ = true;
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
    if (!indexed_) {
        QStringList names;
        const int n = users_.recordCount();
        names.reserve(n);
        for (int r = 0; r < n; ++r)
            names << nameAt(users_, r, field);
        indexNames(names);
    }
    const int row = rowOfName_.value(name.toUpper(), -1);
    return row >= 0 && users_.setRecNo(row + 1);
}

SignInRules::Outcome SignInRules::signIn(const QString& name, const QString& typed) {
    if (UserExists(name)) {
        const QString stored = users_.fieldText(kPass);
        if (!tb::PasswordMatches(typed, stored))
            return Outcome::WrongPassword;
        // A password still in the plain form of an older database is stored
        // hashed now that it is known to be right. Should that fail the
        // student is signed in all the same, and the plain form stays.
        if (tb::isLegacyPlainPassword(stored) &&
            !(users_.edit() && users_.setFieldText(kPass, tb::PasswordHash(typed)) &&
              users_.post()))
            users_.cancel();
        return Outcome::SignedIn;
    }
    // A new name registers; the stored row becomes the current student.
    if (!users_.append() || !users_.setFieldText(kName, name) ||
        !users_.setFieldText(kPass, tb::PasswordHash(typed)) || !users_.post()) {
        const QString error = users_.error();
        users_.cancel();
        tb::Dialogs::message(dialogParent_, error);
        return Outcome::Failed;
    }
    return Outcome::Registered;
}

}  // namespace reader
