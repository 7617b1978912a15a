#include "common/course/adminpassword.h"

#include "common/course/passwords.h"
#include "common/db/dataset.h"

namespace tb {

namespace {
const QString kAdmpass = QStringLiteral("admpass");
}

QString storedAdminPassword(Dataset& adm) {
    adm.first();
    return adm.fieldText(kAdmpass);
}

bool checkAdminPassword(Dataset& adm, const QString& entry, QString* error) {
    const QString stored = storedAdminPassword(adm);
    if (!PasswordMatches(entry, stored, error))
        return false;
    // The entry equals the plain value, so the hash is of the same password.
    if (isLegacyPlainPassword(stored))
        storeAdminPassword(adm, entry, nullptr);
    return true;
}

bool storeAdminPassword(Dataset& adm, const QString& password, QString* error) {
    QString hashError;
    const QString stored = PasswordHash(password, &hashError);
    if (stored.isEmpty()) {
        if (error)
            *error = hashError;
        return false;
    }
    // edit() begins a new row when the table has none.
    adm.first();
    if (!adm.edit() || !adm.setFieldText(kAdmpass, stored) || !adm.post()) {
        if (error)
            *error = adm.error();
        adm.cancel();
        return false;
    }
    return true;
}

}  // namespace tb
