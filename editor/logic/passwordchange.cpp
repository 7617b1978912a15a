#include "editor/logic/passwordchange.h"

#include "common/classroom/classroom.h"
#include "common/course/adminpassword.h"
#include "common/course/textutil.h"
#include "common/db/dataset.h"

#include <optional>

namespace editor {

QString PasswordChange::mismatchMessage() {
    return QStringLiteral("Введённые пароли не совпадают! Повторите ввод.");
}

QString PasswordChange::changedMessage() {
    return QStringLiteral("Новый пароль успешно установлен.");
}

namespace {

// The two entries, trimmed: an outcome when they do not give one new
// password (they differ, or both are empty), else none and *entry.
std::optional<PasswordChangeOutcome> checkEntries(const QString& first, const QString& second,
                                                  QString* entry) {
    using Step = PasswordChangeOutcome::Step;
    *entry = tb::trimControl(first);
    if (*entry != tb::trimControl(second))
        return PasswordChangeOutcome{Step::AskAgain, PasswordChange::mismatchMessage()};
    if (entry->isEmpty())
        return PasswordChangeOutcome{Step::Nothing, QString()};
    return std::nullopt;
}

}  // namespace

PasswordChangeOutcome PasswordChange::apply(tb::Dataset& adm, const QString& first,
                                            const QString& second) {
    using Step = PasswordChangeOutcome::Step;
    QString entry;
    if (const auto refused = checkEntries(first, second, &entry))
        return *refused;

    // A file without the field is no textbook database: nothing is stored.
    QString error;
    const bool stored = adm.open() && adm.hasField(QStringLiteral("admpass")) &&
                        tb::storeAdminPassword(adm, entry, &error);
    if (error.isEmpty())
        error = adm.error();
    adm.cancel();
    adm.close();
    if (!stored) {
        // Never report a change that did not reach the file.
        return {Step::Failed,
                error.isEmpty()
                    ? QStringLiteral("Не удалось сохранить новый пароль.")
                    : QStringLiteral("Не удалось сохранить новый пароль: %1").arg(error)};
    }
    return {Step::Stored, changedMessage()};
}

PasswordChangeOutcome PasswordChange::applyToTeacher(tb::Connection& teacher, const QString& first,
                                                     const QString& second) {
    using Step = PasswordChangeOutcome::Step;
    QString entry;
    if (const auto refused = checkEntries(first, second, &entry))
        return *refused;
    QString error;
    if (!tb::classroom::changeTeacherPassword(teacher, entry, &error))
        return {Step::Failed, QStringLiteral("Не удалось сохранить новый пароль: %1").arg(error)};
    return {Step::Stored, changedMessage()};
}

}  // namespace editor
