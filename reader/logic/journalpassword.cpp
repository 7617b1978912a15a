#include "reader/logic/journalpassword.h"

#include "common/course/adminpassword.h"
#include "common/course/passwords.h"
#include "common/course/textutil.h"
#include "common/db/dataset.h"

namespace reader {

JournalPassword::JournalPassword(tb::Dataset& adm) : adm_(adm) {}

JournalVerdict JournalPassword::unlock(const QString& entry) {
    // Cancel gives empty text, which opens the journal when no password is
    // set. A wrong password says nothing at all.
    if (!adm_.open())
        return {false, adm_.error()};
    QString error;
    const bool matches = tb::checkAdminPassword(adm_, tb::trimControl(entry), &error);
    adm_.close();
    // A password that could not be checked is said so; a wrong one is not.
    return {matches && error.isEmpty(), error};
}

JournalVerdict JournalPassword::change(const QString& entry) {
    const QString trimmed = tb::trimControl(entry);
    if (!adm_.open())
        return {false, adm_.error()};
    QString error;
    const bool ok = trimmed.isEmpty() || tb::storeAdminPassword(adm_, trimmed, &error);
    adm_.close();
    return {ok, error};
}

}  // namespace reader
