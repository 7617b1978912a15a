#include "common/adminpassword.h"

#include "common/dataset.h"
#include "common/passwords.h"

namespace tb {

namespace {
const QString kAdmpass = QStringLiteral("admpass");
}

QString storedAdminPassword(Dataset& adm) {
    adm.first();
    return adm.fieldText(kAdmpass);
}

bool checkAdminPassword(Dataset& adm, const QString& entry) {
    const QString stored = storedAdminPassword(adm);
    if (!PasswordMatches(entry, stored))
        return false;
    // The entry equals the plain value, so the hash is of the same password.
    if (isLegacyPlainPassword(stored))
        storeAdminPassword(adm, entry, nullptr);
    return true;
}

bool storeAdminPassword(Dataset& adm, const QString& password, QString* error) {
    // edit() begins a new row when the table has none.
    adm.first();
    if (!adm.edit() || !adm.setFieldText(kAdmpass, PasswordHash(password)) || !adm.post()) {
        if (error)
            *error = adm.error();
        adm.cancel();
        return false;
    }
    return true;
}

}  // namespace tb
