/*
 * Runs the whole dialogue for a new administration password: prompts until both entries agree,
 * stores the result through the view on Adm and tells the user how it went. The view is open only
 * around the storing, and is closed again before either message appears.
 */
#include "editor/passwordchange.h"

#include "common/course/adminpassword.h"
#include "common/course/textutil.h"
#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"

namespace editor {

namespace {
const QString kPasswordCaption = QStringLiteral("Ввод пароля");
}

PasswordChange::PasswordChange(tb::Dataset& adm, QWidget* dialogParent)
    : adm_(adm), dialogParent_(dialogParent) {}

bool PasswordChange::run() {
    QString first, second;
    for (;;) {
        first = tb::trimControl(
            tb::Dialogs::password(dialogParent_, kPasswordCaption,
                                  QStringLiteral("Установите новый пароль на администрирование:")));
        second = tb::trimControl(tb::Dialogs::password(dialogParent_, kPasswordCaption,
                                                       QStringLiteral("Повторите ввод пароля:")));
        // Compared after trimming, so entries that differ only in what trimControl removes agree.
        if (first == second)
            break;
        tb::Dialogs::message(dialogParent_,
                             QStringLiteral("Введённые пароли не совпадают! Повторите ввод."));
    }
    // The entries are equal here, so testing one covers both.
    if (first.isEmpty())
        return false;

    // A file without the field is no textbook database: nothing is stored.
    QString error;
    // A missing field stops the chain with error still empty; unless the view has a text of its
    // own, the general message below is shown.
    const bool stored = adm_.open() && adm_.hasField(QStringLiteral("admpass")) &&
                        tb::storeAdminPassword(adm_, first, &error);
    if (error.isEmpty())
        error = adm_.error();
    // Reached after success and failure alike, so that no begun edit or open view is left behind;
    // the view's error is read before this.
    adm_.cancel();
    adm_.close();
    if (!stored) {
        // Never report a change that did not reach the file.
        tb::Dialogs::message(
            dialogParent_,
            error.isEmpty() ? QStringLiteral("Не удалось сохранить новый пароль.")
                            : QStringLiteral("Не удалось сохранить новый пароль: %1").arg(error));
        return false;
    }
    tb::Dialogs::message(dialogParent_, QStringLiteral("Новый пароль успешно установлен."));
    return true;
}

}  // namespace editor
