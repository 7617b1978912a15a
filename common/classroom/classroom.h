#pragma once

// A course on a school's server, as the programs reach it. A student's PC is
// not trusted: whatever its Tivalo.ini holds, a student can use with any
// PostgreSQL client. So the PCs log in as one shared student role that may
// read the course's rows (questions without their answers, students without
// their verifiers) and call the server's functions below; signing in,
// registering, drawing a test and grading it happen on the server, each in
// one round trip. The journal and the editor log in as the teacher role,
// whose own password is the administration password, checked by the server.
//
// Passwords: the server keeps for each student the Argon2id parameters and
// salt (handed out to any PC, as they are no secret) and the SHA-256 digest
// of the Argon2id tag. A PC derives the tag from the typed password and the
// salt and sends it; the server compares its digest. The stored digest is of
// no use as a password (the tag it came from is not stored), guessing offline
// from it costs one Argon2id per guess as before, and guessing online is
// slowed per student on the server.

#include <QByteArray>
#include <QString>
#include <QVector>

#include "common/db/serveraddress.h"

namespace tb {

class Connection;

namespace classroom {

// --- names ---

// The roles of one course, derived from its database's name so that several
// courses can share a server.
struct CourseRoles {
    QString owner;    // owns every table and function; nobody logs in as it
    QString student;  // the login every PC shares; authenticates without a secret
    QString teacher;  // the editor and the journal; its password is the administration password
};
// A database name that the roles can be derived from: a lower-case Latin
// letter, then up to 40 lower-case Latin letters, digits and "_".
bool isValidCourseName(const QString& database);
CourseRoles courseRoles(const QString& database);

// The teacher's address for the course a PC's address names.
ServerAddress teacherAddress(const ServerAddress& pcAddress);

// Whether the course c has open is one set up by server-setup: a server
// that holds the functions below. A file, and a database that
// `textbook-db copy` put on a server (its login owns the tables and the
// programs use it as they use a file), are not. The answer is whether the
// grading function is there, which any login may ask: one round trip on a
// server, none on a file. false with the server's text when it cannot be
// asked.
bool isClassroom(Connection& c, bool* classroom, QString* error);

// --- password keys ---

// Argon2id parameters and salt in the form the server hands them out:
// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt, base64>$<tag bytes>".
struct Kdf {
    quint32 memoryKiB = 0, passes = 0, lanes = 0, tagBytes = 0;
    QByteArray salt;
};
// Reads a Kdf text; false for anything else, or for parameters beyond what a
// PC computes (so that a damaged or hostile value cannot make it allocate
// gigabytes).
bool parseKdf(const QString& text, Kdf* kdf);
QString kdfText(const Kdf& kdf);
// The parameters the programs hash with (those of PasswordHash), with a new
// random salt.
Kdf freshKdf();
// The Argon2id tag of password (its UTF-8 bytes) under kdf. false with a
// Russian text when Argon2 fails (memory).
bool passwordTag(const QString& password, const Kdf& kdf, QByteArray* tag, QString* error);
// A stored Argon2id string ("$argon2id$...$salt$tag") split into its Kdf and
// tag, as the set-up moves a file's verifiers to the server without knowing
// the passwords. false for a value in plain form.
bool splitStoredPassword(const QString& stored, Kdf* kdf, QByteArray* tag);

// PostgreSQL's SCRAM-SHA-256 verifier of password, with a fresh salt: what
// the server stores for a role, made on this side so that the password never
// travels to the server in the clear.
QString scramVerifier(const QString& password);

// --- the student functions (the PC's connection, one round trip each) ---

struct Student {
    qint64 id = 0;
    QString name;
    QString kdf;  // empty: the student has no password (an empty one signs in)
};
// Every student with the parameters their sign-in needs, in the order of
// the table: the sign-in dialog's list.
bool listStudents(Connection& c, QVector<Student>* students, QString* error);

enum class SignInOutcome {
    SignedIn,
    WrongPassword,  // the dialog shows its "(введён неверный пароль)"
    Locked,         // too many wrong passwords: message says how long to wait
    Failed,         // the server could not be asked: message has the reason
};
struct Session {
    SignInOutcome outcome = SignInOutcome::Failed;
    qint64 student = 0;  // Users.id, once signed in
    QString token;       // what the draws and gradings of this student carry
    int waitSeconds = 0;
    QString message;  // for Locked and Failed
};
// Signs a listed student in with the password as typed (not trimmed).
Session signIn(Connection& c, const Student& student, const QString& typed);
// Registers a new name (trimmed) with the password as typed and signs it in.
// A name already listed (letter case ignored) comes back Failed with a
// message; the caller signs in instead.
Session registerStudent(Connection& c, const QString& name, const QString& typed);
// "Слишком много неверных паролей ... через N секунд/минут".
QString lockedMessage(int seconds);

struct DrawnQuestion {
    qint64 id = 0;
    // The question page's pieces as text, as the page rule takes them.
    QString chapter, level, variant, number;
};
struct Draw {
    qint64 id = 0;                     // 0: nothing drawn
    QString key;                       // the draw's secret: grading needs it
    QVector<DrawnQuestion> questions;  // in the order drawn
};
// Draws every question of a chapter test in random order on the server.
// token: the signed-in student's, or empty for a guest. A test without
// questions gives an empty draw (id 0) and true.
bool drawChapterTest(Connection& c, const QString& token, qint64 chapter, qint64 level,
                     qint64 variant, Draw* draw, QString* error);
// The final test: the quota of chapters 1 and 3, level by level.
bool drawFinalTest(Connection& c, const QString& token, Draw* draw, QString* error);

struct GivenAnswer {
    qint64 questionId = 0;
    QString letter;  // "A".."E", or "-"/empty for none
};
struct Grade {
    int right = 0, total = 0;
    qint64 percent = 0;
    bool stored = false;   // a signed-in student's attempt was logged
    bool markSet = false;  // a chapter test's level was passed and its mark stored
    int mark = 0;
    qint64 resultsRow = 0;  // the Results row worked on; 0: none
    qint64 attemptId = 0;
};
// Grades a draw on the server, once: the marks, Itog and the attempt log in
// one transaction for a signed-in student's chapter test; the attempt only
// for the final test; nothing for a guest. currentRow: the Results row
// current in the student's marks view, on which Itog is worked out again
// when no mark is earned (0: none). false with the server's Russian text
// when the draw is not this student's, was graded already, or the answers
// name a question it does not hold.
bool gradeTest(Connection& c, const QString& token, const Draw& draw,
               const QVector<GivenAnswer>& answers, qint64 currentRow, Grade* grade,
               QString* error);

// --- the teacher ---

// Points c at the course as the teacher with the administration password as
// typed and opens it: the server checks the password. false with a Russian
// text; wrongPassword tells a refused password from a server that could not
// be reached.
bool openAsTeacher(Connection& c, const ServerAddress& pcAddress, const QString& typed,
                   bool* wrongPassword, QString* error);
// Changes the teacher login's own password (the administration password)
// through the teacher's open connection.
bool changeTeacherPassword(Connection& teacher, const QString& newPassword, QString* error);

}  // namespace classroom
}  // namespace tb
