/*
 * Makes Argon2id hashes of passwords and checks typed passwords against stored ones. The hash text
 * carries its own costs and salt, so checking needs nothing but that text. The pattern in
 * isHashedPassword decides which of the two stored forms a value has, and the matching and legacy
 * checks both depend on it.
 */
#include "common/course/passwords.h"

#include <argon2.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tb {

namespace {
// These costs shape new hashes only; a stored hash is checked with the costs written in it, so
// changing them leaves older hashes usable.
constexpr uint32_t kTimeCost = kPasswordTimeCost;
constexpr uint32_t kMemoryKiB = kPasswordMemoryKiB;
constexpr uint32_t kParallelism = kPasswordParallelism;
// Must stay a multiple of four, because the salt is filled as whole 32-bit words: 16 bytes are 4
// words.
constexpr size_t kSaltLen = kPasswordSaltBytes;
constexpr size_t kTagLen = kPasswordTagBytes;

QString argon2Failure(const QString& what, int rc) {
    const QString words = QString::fromLatin1(argon2_error_message(rc));
    if (rc == ARGON2_MEMORY_ALLOCATION_ERROR)
        return QStringLiteral(
                   "%1: не хватает памяти. Закройте другие программы и попробуйте "
                   "ещё раз. (Argon2: %2)")
            .arg(what, words);
    return QStringLiteral("%1. (Argon2: %2)").arg(what, words);
}
}  // namespace

bool isHashedPassword(const QString& stored) {
    // The costs are free within their digit counts, so hashes made with other settings are
    // recognised too. Base64 without padding turns the 16-byte salt into 22 characters and the
    // 32-byte tag into 43, both above the minimum of 16.
    static const QRegularExpression re(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=[0-9]{1,10},t=[0-9]{1,10},p=[0-9]{1,3}\\$[A-Za-z0-"
                       "9+/]{16,}\\$[A-Za-z0-9+/]{16,}$"));
    return re.match(stored).hasMatch();
}

bool isLegacyPlainPassword(const QString& stored) {
    return !stored.isEmpty() && !isHashedPassword(stored);
}

QString PasswordHash(const QString& password, QString* error) {
    const QByteArray pwd = password.toUtf8();
    QByteArray salt(kSaltLen, Qt::Uninitialized);
    // QRandomGenerator::system() reads the operating system's cryptographic source.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    // The length counts the terminating zero, so the buffer needs no extra byte.
    const size_t encodedLen =
        argon2_encodedlen(kTimeCost, kMemoryKiB, kParallelism, kSaltLen, kTagLen, Argon2_id);
    QByteArray encoded(static_cast<int>(encodedLen), '\0');
    const int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kParallelism, pwd.constData(),
                                         static_cast<size_t>(pwd.size()), salt.constData(),
                                         kSaltLen, kTagLen, encoded.data(), encodedLen);
    if (rc != ARGON2_OK) {
        if (error)
            *error = argon2Failure(QStringLiteral("Пароль не удалось зашифровать"), rc);
        return QString();
    }
    if (error)
        error->clear();
    // Reading from constData stops at the first zero, which keeps the terminator out of the
    // result.
    return QString::fromLatin1(encoded.constData());
}

bool PasswordMatches(const QString& typed, const QString& stored, QString* error) {
    if (error)
        error->clear();
    if (!isHashedPassword(stored))
        return typed == stored;
    // Nothing is lost in Latin-1, since the pattern lets only ASCII through.
    const QByteArray enc = stored.toLatin1();
    const QByteArray pwd = typed.toUtf8();
    const int rc =
        argon2id_verify(enc.constData(), pwd.constData(), static_cast<size_t>(pwd.size()));
    if (rc == ARGON2_OK)
        return true;
    // Both outcomes return false; only a check that could not be carried out, for instance for
    // want of memory, leaves a message.
    if (rc != ARGON2_VERIFY_MISMATCH && error)
        *error = argon2Failure(QStringLiteral("Пароль не удалось проверить"), rc);
    return false;
}

}  // namespace tb
