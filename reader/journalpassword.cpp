#include "reader/journalpassword.h"

#include "common/course/adminpassword.h"
#include "common/course/passwords.h"
#include "common/course/textutil.h"
#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"

namespace reader {

namespace {
const QString kPromptCaption = QStringLiteral("Ввод пароля");
}

JournalPassword::JournalPassword(tb::Dataset& adm, QWidget* dialogParent)
    : adm_(adm), dialogParent_(dialogParent) {}

bool JournalPassword::unlock() {
    // Cancel gives empty text, which opens the journal when no password is
    // set. A wrong password shows nothing at all.
    const QString entry = tb::trimControl(tb::Dialogs::password(
        dialogParent_, kPromptCaption, QStringLiteral("Пароль на администрирование:")));
    if (!adm_.open()) {
        tb::Dialogs::message(dialogParent_, adm_.error());
        return false;
    }
    QString error;
    const bool matches = tb::checkAdminPassword(adm_, entry, &error);
    adm_.close();
    // A password that could not be checked is said so; a wrong one is not.
    if (!error.isEmpty())
        tb::Dialogs::message(dialogParent_, error);
    return matches;
}

void JournalPassword::change() {
    const QString entry = tb::trimControl(tb::Dialogs::password(
        dialogParent_, kPromptCaption, QStringLiteral("Новый пароль на администрирование:")));
    if (!adm_.open()) {
        tb::Dialogs::message(dialogParent_, adm_.error());
        return;
    }
    QString error;
    if (!entry.isEmpty() && !tb::storeAdminPassword(adm_, entry, &error))
        tb::Dialogs::message(dialogParent_, error);
    adm_.close();
}

}  // namespace reader
