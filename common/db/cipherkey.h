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

// The raw key remembered for the file and password from an earlier open, or
// empty. Each entry is a file of its own in the user's cache folder, readable
// by the user alone, named by a digest of the file's salt and the password;
// it holds the raw key only, never the password. The caller tries the key
// and, when the file refuses it, forgets it and derives the key again.
//
// Why: deriving the key costs about 12 ms of CPU at each start, on a PC of
// two cores in competition with the web engine's start; the password it is
// derived from is in Tivalo.ini beside the program anyway, readable by
// whoever can read this user's cache, and the raw key opens that one file
// only and gives nothing more than the password does.
//
// Off until a program turns it on (the reader and the editor do): tests and
// the course tool, which open many files once each, leave nothing behind.
void setRememberFileKeys(bool on);
QByteArray rememberedFileKey(const QString& path, const QByteArray& password);
// Remembers (or replaces) the raw key that opened the file; silently nothing
// when the cache cannot be written.
void rememberFileKey(const QString& path, const QByteArray& password, const QByteArray& rawKey);
// Removes the entry of the file and password, as when the file refused it.
void forgetFileKey(const QString& path, const QByteArray& password);
// Where the entry of the file and password is (or would be); empty when the
// file's salt cannot be read.
QString fileKeyCachePath(const QString& path, const QByteArray& password);

// Overwrites a key or password in memory before it is freed.
void wipe(QByteArray& secret);

}  // namespace tb::engine
