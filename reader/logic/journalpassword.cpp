#include "reader/logic/journalpassword.h"

#include "common/classroom/classroom.h"
#include "common/course/adminpassword.h"
#include "common/course/passwords.h"
#include "common/course/textutil.h"
#include "common/db/connection.h"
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

JournalVerdict unlockTeacher(tb::Connection& teacher, const tb::ServerAddress& pc,
                             const QString& entry) {
    bool wrong = false;
    QString error;
    if (tb::classroom::openAsTeacher(teacher, pc, tb::trimControl(entry), &wrong, &error))
        return {true, QString()};
    return {false, wrong ? QString() : error};
}

JournalVerdict changeTeacher(tb::Connection& teacher, const QString& entry) {
    const QString trimmed = tb::trimControl(entry);
    QString error;
    const bool ok =
        trimmed.isEmpty() || tb::classroom::changeTeacherPassword(teacher, trimmed, &error);
    return {ok, error};
}

}  // namespace reader
