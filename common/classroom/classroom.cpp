/*
 * Carries out the PC's side of a classroom held on a server, mostly by calling the server's tb_
 * functions and turning their rows into plain structs. For a student, the typed password becomes
 * an Argon2id tag here and only the tag is sent; a successful sign-in or registration returns a
 * token, which the draw and grading calls take. A draw yields an id and a key that gradeTest()
 * hands back with the answers. The teacher instead opens the connection under a database role of
 * their own, and changes that role's password through a SCRAM verifier computed here.
 */
#include "common/classroom/classroom.h"

#include <argon2.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "common/course/passwords.h"
#include "common/course/textutil.h"
#include "common/db/connection.h"

namespace tb::classroom {

namespace {

// The parameters of PasswordHash.
constexpr quint32 kMemoryKiB = kPasswordMemoryKiB, kPasses = kPasswordTimeCost,
                  kLanes = kPasswordParallelism, kTagBytes = kPasswordTagBytes,
                  kSaltBytes = kPasswordSaltBytes;
// What a PC agrees to compute for a value the server hands out.
constexpr quint32 kMaxMemoryKiB = 262144, kMaxPasses = 10, kMaxLanes = 8;

// Takes the low 8 bits of a fresh number from the system's generator for each byte; used for
// salts.
QByteArray randomBytes(int n) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::system()->generate() & 0xff);
    return b;
}

// base64 without padding, as Argon2's strings write it.
QByteArray unpaddedBase64(const QByteArray& bytes) {
    QByteArray b = bytes.toBase64();
    while (b.endsWith('='))
        b.chop(1);
    return b;
}

bool fromUnpaddedBase64(const QString& text, QByteArray* out) {
    // The padding dropped by unpaddedBase64() is put back first: a salt of 22 characters grows to
    // 24 and decodes to 16 bytes. On a decoding error *out keeps its value.
    QByteArray b = text.toLatin1();
    while (b.size() % 4 != 0)
        b += '=';
    const auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    *out = *r;
    return true;
}

// The server's own words from an error text: its first line without the
// severity in front ("ERROR:  ..."), where our functions put the Russian
// message a user is shown.
QString serverMessage(const QString& text) {
    // "ERROR:  Нет доступа" followed by a CONTEXT line gives "Нет доступа". When nothing is left
    // of the first line, the whole text is returned, so an error is not lost.
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression severity(QStringLiteral("^(ERROR|ОШИБКА):\\s*"));
    line.remove(severity);
    return line.isEmpty() ? text : line;
}

QString statementError(const Statement& st, Connection& c) {
    return serverMessage(st.error().isEmpty() ? c.error() : st.error());
}

// A text[] literal of letters: each element quoted, so that nothing a PC
// sends can change the array's shape.
QString textArray(const QStringList& items) {
    QStringList quoted;
    for (QString s : items) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too and the quotes would end the element early.
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + s + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Digits, signs and commas need no quoting. No items give {}, an empty array.
QString intArray(const QVector<qint64>& items) {
    QStringList parts;
    for (qint64 v : items)
        parts << QString::number(v);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// SQL NULL becomes a null QString, and a 64-bit integer its decimal digits, so a column may hold
// either numbers or text.
QString text(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QString();
    return v.typeId() == QMetaType::LongLong ? QString::number(v.toLongLong()) : v.toString();
}

// Each row is one question; the draw's id and key are read from every row, and the last one's
// stay. A result without rows is a success with no questions, so a caller that needs some has to
// check.
bool readDraw(Statement& st, Connection& c, Draw* draw, QString* error) {
    *draw = Draw{};
    while (st.next()) {
        draw->id = st.value(0).toLongLong();
        draw->key = st.value(7).toString();
        DrawnQuestion q;
        q.id = st.value(2).toLongLong();
        q.chapter = text(st.value(3));
        q.level = text(st.value(4));
        q.variant = text(st.value(5));
        q.number = text(st.value(6));
        draw->questions.push_back(q);
    }
    // next() returns false both at the end and on an error, so the two are told apart only here.
    // Questions read before an error are dropped: a partial draw is never handed out.
    if (!st.error().isEmpty() || !st.isValid()) {
        *error = statementError(st, c);
        *draw = Draw{};
        return false;
    }
    return true;
}

// SASLprep as far as passwords typed on a keyboard need it: spaces of other
// kinds become the plain space, the characters mapped to nothing go, and the
// result is in Unicode form KC. (The server does the same before it hashes.)
QByteArray saslPrepared(const QString& password) {
    QString s;
    for (const QChar ch : password) {
        const char16_t u = ch.unicode();
        // The listed characters all fit in one UTF-16 unit, so looking at single units is enough
        // and surrogate pairs pass through unchanged.
        if (u == 0x00AD || u == 0x034F || u == 0x1806 || (u >= 0x180B && u <= 0x180D) ||
            (u >= 0x200B && u <= 0x200D) || u == 0x2060 || (u >= 0xFE00 && u <= 0xFE0F) ||
            u == 0xFEFF)
            continue;
        if (u == 0x00A0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x202F ||
            u == 0x205F || u == 0x3000)
            s += QLatin1Char(' ');
        else
            s += ch;
    }
    return s.normalized(QString::NormalizationForm_KC).toUtf8();
}

QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    // Qt takes the message first and the key second, the reverse of this helper's order.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

}  // namespace

// --- names ---

bool isValidCourseName(const QString& database) {
    // The pattern allows up to 41 characters, so the longest role name, with _student or _teacher
    // added, has 49 and stays under PostgreSQL's usual limit of 63 bytes.
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9_]{0,40}$"));
    return re.match(database).hasMatch();
}

CourseRoles courseRoles(const QString& database) {
    return {database + QStringLiteral("_owner"), database + QStringLiteral("_student"),
            database + QStringLiteral("_teacher")};
}

// Host, port, database and the other settings stay those of the PC; only the role changes.
ServerAddress teacherAddress(const ServerAddress& pcAddress) {
    ServerAddress a = pcAddress;
    a.user = courseRoles(pcAddress.database).teacher;
    return a;
}

// The return value says whether the question could be answered, and *classroom holds the answer. A
// database that is not on a server is a plain "no", not an error.
bool isClassroom(Connection& c, bool* classroom, QString* error) {
    *classroom = false;
    if (!c.isServer())
        return true;
    // The schema's functions came with the open, in its one request.
    if (!c.isOpen()) {
        *error = QStringLiteral("Нет соединения с базой данных.");
        return false;
    }
    *classroom = c.hasFunction(QStringLiteral("tb_grade(text,bigint,text,bigint[],text[],bigint)"));
    return true;
}

// --- password keys ---

bool parseKdf(const QString& textValue, Kdf* kdf) {
    // This is the head of an Argon2 string with the tag's length in place of the tag, as in
    // $argon2id$v=19$m=65536,t=3,p=4$<salt>$32. The digit counts are capped, so toUInt() cannot
    // overflow. At least 11 characters of salt are asked for because 8 bytes, the least accepted
    // below, take that many.
    static const QRegularExpression re(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,7}),t=([0-9]{1,2}),p=([0-9]{1,2})\\$([A-"
                       "Za-z0-9+/]{11,88})"
                       "\\$([0-9]{1,3})$"));
    const auto m = re.match(textValue);
    if (!m.hasMatch())
        return false;
    Kdf k;
    k.memoryKiB = m.captured(1).toUInt();
    k.passes = m.captured(2).toUInt();
    k.lanes = m.captured(3).toUInt();
    k.tagBytes = m.captured(5).toUInt();
    if (!fromUnpaddedBase64(m.captured(4), &k.salt) || k.salt.size() < 8)
        return false;
    // These limits bound the memory and time a value from the server can cost this PC: 262144 KiB
    // is 256 MiB. Argon2 itself needs 8 KiB for each lane, so p=4 requires m of at least 32. *kdf
    // is written only when everything fits.
    if (k.memoryKiB < 8 * k.lanes || k.memoryKiB > kMaxMemoryKiB || k.passes < 1 ||
        k.passes > kMaxPasses || k.lanes < 1 || k.lanes > kMaxLanes || k.tagBytes < 16 ||
        k.tagBytes > 64)
        return false;
    *kdf = k;
    return true;
}

// Writes the form that parseKdf() reads. Base64 has no percent sign, so the salt cannot bring in a
// place marker that the last arg() would fill.
QString kdfText(const Kdf& k) {
    return QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=%3$%4$%5")
        .arg(k.memoryKiB)
        .arg(k.passes)
        .arg(k.lanes)
        .arg(QString::fromLatin1(unpaddedBase64(k.salt)))
        .arg(k.tagBytes);
}

// The salt is new on each call, so two students with the same password get different tags.
Kdf freshKdf() {
    Kdf k;
    k.memoryKiB = kMemoryKiB;
    k.passes = kPasses;
    k.lanes = kLanes;
    k.tagBytes = kTagBytes;
    k.salt = randomBytes(kSaltBytes);
    return k;
}

// The tag depends on the password's UTF-8 bytes exactly as typed and on every field of kdf, the
// tag's length included. *tag is written only on success, and error may be null.
bool passwordTag(const QString& password, const Kdf& kdf, QByteArray* tag, QString* error) {
    const QByteArray pwd = password.toUtf8();
    QByteArray out(int(kdf.tagBytes), '\0');
    const int rc = argon2id_hash_raw(kdf.passes, kdf.memoryKiB, kdf.lanes, pwd.constData(),
                                     size_t(pwd.size()), kdf.salt.constData(),
                                     size_t(kdf.salt.size()), out.data(), size_t(out.size()));
    if (rc != ARGON2_OK) {
        if (error)
            *error = QStringLiteral("Пароль не удалось проверить. (Argon2: %1)")
                         .arg(QString::fromLatin1(argon2_error_message(rc)));
        return false;
    }
    *tag = out;
    return true;
}

// Takes a complete stored hash apart into the parameters a PC needs and the tag it has to arrive
// at. A password not stored as a hash is refused at once.
bool splitStoredPassword(const QString& stored, Kdf* kdf, QByteArray* tag) {
    if (!isHashedPassword(stored))
        return false;
    static const QRegularExpression re(QStringLiteral(
        "^\\$argon2id\\$v=19\\$m=([0-9]+),t=([0-9]+),p=([0-9]+)\\$([A-Za-z0-9+/]+)\\$([A-Za-z0-9+/"
        "]+)$"));
    const auto m = re.match(stored);
    if (!m.hasMatch())
        return false;
    // The numbers have no digit limit in this pattern; toUInt() gives 0 for one that is too large,
    // and parseKdf()'s limits then refuse it.
    Kdf k;
    k.memoryKiB = m.captured(1).toUInt();
    k.passes = m.captured(2).toUInt();
    k.lanes = m.captured(3).toUInt();
    QByteArray t;
    if (!fromUnpaddedBase64(m.captured(4), &k.salt) || !fromUnpaddedBase64(m.captured(5), &t))
        return false;
    // The length comes from the decoded tag: 43 characters of base64 are 32 bytes.
    k.tagBytes = quint32(t.size());
    // A value the PCs could not compute again would lock its student out.
    if (!parseKdf(kdfText(k), kdf))
        return false;
    *tag = t;
    return true;
}

QString scramVerifier(const QString& password) {
    constexpr int kIterations = 4096;
    const QByteArray salt = randomBytes(16);
    const QByteArray pwd = saslPrepared(password);
    // PBKDF2-HMAC-SHA-256, one block.
    QByteArray u = hmac(pwd, salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray salted = u;
    // Starts at 1 because u already holds the first round; the other 4095 are chained from it and
    // XORed into salted.
    for (int i = 1; i < kIterations; ++i) {
        u = hmac(pwd, u);
        for (int j = 0; j < salted.size(); ++j)
            salted[j] = char(salted[j] ^ u[j]);
    }
    // The verifier keeps only the hash of the client key, with which the server can check a
    // client's proof without holding the password or the client key itself.
    const QByteArray clientKey = hmac(salted, "Client Key");
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    // This is the form PostgreSQL recognises as a finished verifier and stores as it is, instead
    // of hashing it as a password.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

// --- the student functions ---

bool listStudents(Connection& c, QVector<Student>* students, QString* error) {
    students->clear();
    Statement st = c.prepare(QStringLiteral("SELECT * FROM tb_students()"));
    while (st.next()) {
        Student s;
        s.id = st.value(0).toLongLong();
        s.name = text(st.value(1));
        s.kdf = text(st.value(2));
        students->push_back(s);
    }
    // As in readDraw(), an error after some rows empties the list, so a caller never shows half a
    // class.
    if (!st.error().isEmpty() || !st.isValid()) {
        *error = statementError(st, c);
        students->clear();
        return false;
    }
    return true;
}

QString lockedMessage(int seconds) {
    // Minutes are rounded up so that the user is not told to come back too early: 121 s gives (121
    // + 59) / 60 = 3 minutes, while 119 s is shown in seconds.
    const QString wait = seconds >= 120 ? QStringLiteral("%1 мин.").arg((seconds + 59) / 60)
                                        : QStringLiteral("%1 с").arg(seconds);
    return QStringLiteral(
               "Слишком много неверных паролей для этого имени. Следующую попытку можно будет "
               "сделать через %1.")
        .arg(wait);
}

namespace {

// What the PC sends for a typed password: the Argon2id tag under the
// student's parameters, in hex; for a student without a password, empty text
// when nothing was typed (anything else is a wrong password).
bool tagFor(const Student& student, const QString& typed, QString* tagHex, QString* error) {
    // A hyphen is not hex, so it can never equal a real tag.
    if (student.kdf.isEmpty()) {
        *tagHex = typed.isEmpty() ? QString() : QStringLiteral("-");
        return true;
    }
    Kdf kdf;
    if (!parseKdf(student.kdf, &kdf)) {
        *error = QStringLiteral("Сервер выдал для этого ученика непонятные параметры пароля.");
        return false;
    }
    QByteArray tag;
    if (!passwordTag(typed, kdf, &tag, error))
        return false;
    *tagHex = QString::fromLatin1(tag.toHex());
    return true;
}

}  // namespace

// The outcome is set only for the answers ok, locked and wrong. Every other path returns with the
// Session's initial outcome and a message; a wrong password comes without a message, so the caller
// words that one.
Session signIn(Connection& c, const Student& student, const QString& typed) {
    Session s;
    QString tagHex;
    if (!tagFor(student, typed, &tagHex, &s.message))
        return s;
    Statement st = c.prepare(QStringLiteral("SELECT * FROM tb_sign_in(?1, ?2)"));
    st.bind(1, student.id);
    // tagFor() gives a null string when no password is set and none was typed. It is made empty
    // but not null here, as SQL treats NULL and empty text differently.
    st.bind(2, tagHex.isNull() ? QString(QLatin1String("")) : tagHex);
    if (!st.next()) {
        s.message = statementError(st, c);
        // A call that returns no row need not have an error text, so the user is given a general
        // message.
        if (s.message.isEmpty())
            s.message = QStringLiteral("Сервер не ответил на вход ученика.");
        return s;
    }
    const QString outcome = st.value(0).toString();
    s.waitSeconds = int(st.value(2).toLongLong());
    if (outcome == QLatin1String("ok")) {
        s.outcome = SignInOutcome::SignedIn;
        s.student = student.id;
        s.token = st.value(1).toString();
    } else if (outcome == QLatin1String("locked")) {
        s.outcome = SignInOutcome::Locked;
        s.message = lockedMessage(s.waitSeconds);
    } else if (outcome == QLatin1String("wrong")) {
        s.outcome = SignInOutcome::WrongPassword;
    } else {
        s.message = QStringLiteral(
            "Такого ученика на сервере больше нет: его, должно быть, "
            "удалили в журнале.");
    }
    return s;
}

// Makes the parameters and the tag on this PC and sends both, so the server never sees the typed
// password. A successful registration also signs the student in: the row brings the new id and a
// token, and no signIn() call is needed.
Session registerStudent(Connection& c, const QString& name, const QString& typed) {
    Session s;
    const Kdf kdf = freshKdf();
    QByteArray tag;
    if (!passwordTag(typed, kdf, &tag, &s.message))
        return s;
    Statement st = c.prepare(QStringLiteral("SELECT * FROM tb_register(?1, ?2, ?3)"));
    st.bind(1, trimControl(name));
    st.bind(2, kdfText(kdf));
    st.bind(3, QString::fromLatin1(tag.toHex()));
    if (!st.next()) {
        s.message = statementError(st, c);
        return s;
    }
    // Any answer but ok is reported as a name already taken; a new outcome in tb_register would
    // need its own branch here.
    if (st.value(0).toString() != QLatin1String("ok")) {
        s.message = QStringLiteral("Ученик с таким именем уже есть в списке.");
        return s;
    }
    s.outcome = SignInOutcome::SignedIn;
    s.student = st.value(1).toLongLong();
    s.token = st.value(2).toString();
    return s;
}

bool drawChapterTest(Connection& c, const QString& token, qint64 chapter, qint64 level,
                     qint64 variant, Draw* draw, QString* error) {
    Statement st = c.prepare(QStringLiteral("SELECT * FROM tb_draw_chapter(?1, ?2, ?3, ?4)"));
    // An empty token is bound as an invalid QVariant instead of as empty text, here and in the two
    // functions below.
    st.bind(1, token.isEmpty() ? QVariant() : QVariant(token));
    st.bind(2, chapter);
    st.bind(3, level);
    st.bind(4, variant);
    return readDraw(st, c, draw, error);
}

bool drawFinalTest(Connection& c, const QString& token, Draw* draw, QString* error) {
    Statement st = c.prepare(QStringLiteral("SELECT * FROM tb_draw_final(?1)"));
    st.bind(1, token.isEmpty() ? QVariant() : QVariant(token));
    return readDraw(st, c, draw, error);
}

bool gradeTest(Connection& c, const QString& token, const Draw& draw,
               const QVector<GivenAnswer>& answers, qint64 currentRow, Grade* grade,
               QString* error) {
    *grade = Grade{};
    // The two lists run in parallel: answers A to question 12 and C to question 15 go out as
    // {12,15} and {"A","C"}. Both are filled in the same loop, so their lengths and order agree.
    QVector<qint64> ids;
    QStringList letters;
    for (const GivenAnswer& a : answers) {
        ids << a.questionId;
        letters << a.letter;
    }
    // The arrays travel as text literals and become real arrays through the casts.
    Statement st = c.prepare(
        QStringLiteral("SELECT * FROM tb_grade(?1, ?2, ?3, CAST(?4 AS bigint[]), CAST(?5 AS "
                       "text[]), ?6)"));
    st.bind(1, token.isEmpty() ? QVariant() : QVariant(token));
    st.bind(2, draw.id);
    st.bind(3, draw.key);
    st.bind(4, intArray(ids));
    st.bind(5, textArray(letters));
    // Row numbers count from 1 here: zero or less means there is no current row.
    st.bind(6, currentRow > 0 ? QVariant(currentRow) : QVariant());
    if (!st.next()) {
        *error = statementError(st, c);
        if (error->isEmpty())
            *error = QStringLiteral("Сервер не ответил на проверку теста.");
        return false;
    }
    // The order of the columns is fixed by tb_grade, so a change there has to be matched here.
    // Until a row has arrived, *grade stays at its reset values.
    grade->right = int(st.value(0).toLongLong());
    grade->total = int(st.value(1).toLongLong());
    grade->percent = st.value(2).toLongLong();
    grade->stored = st.value(3).toLongLong() != 0;
    grade->markSet = st.value(4).toLongLong() != 0;
    grade->mark = int(st.value(5).toLongLong());
    grade->resultsRow = st.value(6).toLongLong();
    grade->attemptId = st.value(7).toLongLong();
    return true;
}

// --- the teacher ---

bool openAsTeacher(Connection& c, const ServerAddress& pcAddress, const QString& typed,
                   bool* wrongPassword, QString* error) {
    *wrongPassword = false;
    // An empty password is never the teacher's: the server would try no
    // password at all, and libpq would look for one of its own.
    if (typed.isEmpty()) {
        *wrongPassword = true;
        *error = QStringLiteral("Неверный пароль на администрирование.");
        return false;
    }
    // The role and password have to be set before open(), which is where the server checks them.
    c.setServer(teacherAddress(pcAddress), typed);
    if (c.open())
        return true;
    *error = c.error();
    *wrongPassword = error->contains(QStringLiteral("не принял пароль"));
    // A refused password is recognised by words in the connection's error text, so a change to
    // that wording must be carried over to this test. Other failures, such as an unreachable
    // server, keep their own message.
    if (*wrongPassword)
        *error = QStringLiteral("Неверный пароль на администрирование.");
    return false;
}

bool changeTeacherPassword(Connection& teacher, const QString& newPassword, QString* error) {
    // openAsTeacher() turns an empty entry down without asking the server, so an empty password
    // set here could never be used to sign in.
    if (newPassword.isEmpty()) {
        *error = QStringLiteral("Пустой пароль на администрирование не ставится.");
        return false;
    }
    // The verifier is made here: the password itself never reaches the
    // server, its logs or its list of running statements.
    const QString verifier = scramVerifier(newPassword);
    // ALTER ROLE takes no bound parameters, so the verifier is put into the statement's text; it
    // consists of base64, digits and a few signs, with no quote among them. CURRENT_USER is the
    // role this connection runs as, so the connection must be one opened as the teacher.
    if (!teacher.exec(QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD '%1'").arg(verifier))) {
        *error = serverMessage(teacher.error());
        return false;
    }
    return true;
}

}  // namespace tb::classroom
