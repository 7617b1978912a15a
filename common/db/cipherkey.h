#pragma once

#include <QByteArray>
#include <QString>

namespace tb::engine {

// The key SQLCipher derives from a password for an existing file, computed
// here and given back in SQLCipher's raw-key form ("x'<64 hex digits>'"),
// which sqlite3_key takes instead of the password. It is the same key: the
// same PBKDF2 with SQLCipher's own iterations, over the salt SQLCipher keeps
// in the file's first 16 bytes. Empty when this library cannot derive it
// for the file (an SQLCipher whose derivation it does not know, a file
// shorter than its salt or unreadable); the caller then gives the password.
//
// Why: SQLCipher derives through OpenSSL, whose PBKDF2 copies and frees a
// hash context on every one of its iterations; Nettle's derivation of the
// same key takes about a third of the time, and every program waits for it
// at each start.
QByteArray derivedFileKey(const QString& path, const QByteArray& password);

// Overwrites a key or password in memory before it is freed.
void wipe(QByteArray& secret);

}  // namespace tb::engine
