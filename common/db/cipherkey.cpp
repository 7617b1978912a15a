#include "common/db/cipherkey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nettle/pbkdf2.h>

#include <atomic>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace tb::engine {

namespace {

// SQLCipher 3 keys every file with PBKDF2-HMAC-SHA1 over a 16-byte salt into
// a 32-byte AES-256 key; only the number of iterations is a setting. The
// library reports its generation and that number without any file.
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

int knownIterations() {
    static const int iterations = [] {
        sqlite3* db = nullptr;
        int n = 0;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            const auto text = [db](const char* sql) {
                QByteArray value;
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW)
                    value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                sqlite3_finalize(st);
                return value;
            };
            if (text("PRAGMA cipher_version").startsWith("3."))
                n = text("PRAGMA cipher_default_kdf_iter").toInt();
        }
        sqlite3_close(db);
        return n > 0 ? n : 0;
    }();
    return iterations;
}

QByteArray saltOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = file.read(kSaltBytes);
    return salt.size() == kSaltBytes ? salt : QByteArray();
}

// x'<64 lower-case hex digits>', as derivedFileKey gives it.
bool isRawKey(const QByteArray& text) {
    if (text.size() != 3 + 2 * kKeyBytes || !text.startsWith("x'") || !text.endsWith('\''))
        return false;
    for (qsizetype i = 2; i < text.size() - 1; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::atomic<bool> remembering{false};

}  // namespace

void setRememberFileKeys(bool on) {
    remembering = on;
}

QString fileKeyCachePath(const QString& path, const QByteArray& password) {
    const QByteArray salt = saltOf(path);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (salt.isEmpty() || folder.isEmpty())
        return {};
    // The password enters only through its own digest, and the name is a
    // digest of that with the salt: a file with another salt (another file,
    // or this one made anew) has an entry of its own.
    QCryptographicHash name(QCryptographicHash::Sha256);
    name.addData(QByteArrayView("textbook file key"));
    name.addData(salt);
    name.addData(QCryptographicHash::hash(password, QCryptographicHash::Sha256));
    return folder + QStringLiteral("/keys/") + QString::fromLatin1(name.result().toHex());
}

QByteArray rememberedFileKey(const QString& path, const QByteArray& password) {
    if (!remembering)
        return {};
    const QString entry = fileKeyCachePath(path, password);
    if (entry.isEmpty())
        return {};
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Anything but one raw key of the right form is no entry.
    QByteArray key = file.read(3 + 2 * kKeyBytes + 1);
    if (!isRawKey(key)) {
        wipe(key);
        return {};
    }
    return key;
}

void rememberFileKey(const QString& path, const QByteArray& password, const QByteArray& rawKey) {
    if (!remembering)
        return;
    const QString entry = fileKeyCachePath(path, password);
    if (entry.isEmpty() || !isRawKey(rawKey))
        return;
    const QString folder = QFileInfo(entry).path();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Written whole or not at all, and readable by the user alone before a
    // byte of the key is in it.
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return;
    }
    if (file.write(rawKey) != rawKey.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void forgetFileKey(const QString& path, const QByteArray& password) {
    const QString entry = fileKeyCachePath(path, password);
    if (!entry.isEmpty())
        QFile::remove(entry);
}

QByteArray derivedFileKey(const QString& path, const QByteArray& password) {
    const int iterations = knownIterations();
    if (iterations == 0)
        return {};
    const QByteArray salt = saltOf(path);
    if (salt.isEmpty())
        return {};
    uint8_t key[kKeyBytes];
    pbkdf2_hmac_sha1(size_t(password.size()),
                     reinterpret_cast<const uint8_t*>(password.constData()), unsigned(iterations),
                     kSaltBytes, reinterpret_cast<const uint8_t*>(salt.constData()), kKeyBytes,
                     key);
    static const char digits[] = "0123456789abcdef";
    QByteArray raw(3 + 2 * kKeyBytes, '\0');
    raw[0] = 'x';
    raw[1] = '\'';
    for (int i = 0; i < kKeyBytes; ++i) {
        raw[2 + 2 * i] = digits[key[i] >> 4];
        raw[3 + 2 * i] = digits[key[i] & 0xf];
    }
    raw[2 + 2 * kKeyBytes] = '\'';
    // A plain memset before the array goes out of scope may be dropped by the
    // compiler; the volatile pointer keeps it.
    volatile uint8_t* p = key;
    for (int i = 0; i < kKeyBytes; ++i)
        p[i] = 0;
    return raw;
}

void wipe(QByteArray& secret) {
    if (secret.isEmpty())
        return;
    volatile char* p = secret.data();
    for (qsizetype i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

}  // namespace tb::engine
