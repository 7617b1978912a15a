#pragma once

#include <QString>

namespace tb {

// Stored passwords (Users.Pass, Adm.admpass). Everything either program stores
// goes through PasswordHash: Argon2id (m=19456 KiB, t=2, p=1, 16-byte salt from
// the system's cryptographic source, 32-byte tag) in its standard printable
// form "$argon2id$v=19$m=...,t=...,p=...$salt$tag" over the UTF-8 bytes.
// Any stored value that is not such a string is the plain form of an older
// database and is compared as exact text.
//
// Argon2 needs its 19 MiB: where they cannot be had (or Argon2 fails
// otherwise) nothing aborts. PasswordHash then gives empty text, which must
// never be stored, and PasswordMatches gives false; both put a Russian text
// with Argon2's own words after it into *error, which the caller shows.

// PasswordHash's Argon2id parameters; a classroom server's verifiers are made
// with the same ones.
inline constexpr unsigned kPasswordTimeCost = 2;
inline constexpr unsigned kPasswordMemoryKiB = 19456;
inline constexpr unsigned kPasswordParallelism = 1;
inline constexpr unsigned kPasswordSaltBytes = 16;
inline constexpr unsigned kPasswordTagBytes = 32;

// The stored form of password; empty text on failure, the reason in *error.
QString PasswordHash(const QString& password, QString* error = nullptr);
// Whether typed is the password that stored holds. A plain mismatch leaves
// *error empty; a hashed value that cannot be checked sets it.
bool PasswordMatches(const QString& typed, const QString& stored, QString* error = nullptr);

// Whether a stored value is in the hashed form.
bool isHashedPassword(const QString& stored);

// Whether a stored value that has just matched should be stored again in the
// hashed form: a password in the plain form of an older database. An empty
// value is no password at all and stays as it is.
bool isLegacyPlainPassword(const QString& stored);

}  // namespace tb
