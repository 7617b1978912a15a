#pragma once

#include <QString>

namespace tb {

// Stored passwords (Users.Pass, Adm.admpass). Everything either program stores
// goes through PasswordHash: Argon2id (m=19456 KiB, t=2, p=1, 16-byte salt from
// the system's cryptographic source, 32-byte tag) in its standard printable
// form "$argon2id$v=19$m=...,t=...,p=...$salt$tag" over the UTF-8 bytes.
// Any stored value that is not such a string is the plain form of an older
// database and is compared as exact text.
QString PasswordHash(const QString& password);
bool PasswordMatches(const QString& typed, const QString& stored);

// Whether a stored value is in the hashed form.
bool isHashedPassword(const QString& stored);

// Whether a stored value that has just matched should be stored again in the
// hashed form: a password in the plain form of an older database. An empty
// value is no password at all and stays as it is.
bool isLegacyPlainPassword(const QString& stored);

}  // namespace tb
