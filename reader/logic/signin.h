#pragma once

// The sign-in's rules without a window: the preparation's name list, the
// lookup of a typed name and the sign-in or registration of a student, over
// the reader's view on Users. They show nothing: the sign-in dialog and the
// main window's SignIn put the outcome and its message on screen.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <future>
#include <utility>
#include <vector>

namespace tb {
class Connection;
class Dataset;
namespace classroom {
struct Student;
}
}  // namespace tb

namespace reader {

class SignInRules {
public:
    enum class Outcome {
        SignedIn,       // a known name with its password: the row is current
        Registered,     // a new name was stored: the new row is current
        WrongPassword,  // a known name, another password: the row is current
        Failed,         // the password could not be checked or made, or storing
                        // the new name failed; the message says why
    };

    // users: the view on Users.
    explicit SignInRules(tb::Dataset& users);
    ~SignInRules();
    SignInRules(const SignInRules&) = delete;
    SignInRules& operator=(const SignInRules&) = delete;

    // The Name of every row (an empty item for a missing name), in ascending
    // order ignoring letter case by the Russian collation, duplicates in the
    // order of the rows. Reads the rows without moving the cursor.
    QStringList names();

    // Whether Users holds the name, the name and each stored Name both turned
    // to upper case (Cyrillic and Latin alike); on success the cursor stands
    // on the first such row. The name arrives trimmed; stored names are
    // compared as stored. A row in editing is stored (or, unchanged and new,
    // dropped) first; when it cannot be stored the answer is false.
    bool UserExists(const QString& name);

    // The sign-in of one confirmed dialog: a known name needs its password
    // (PasswordMatches over the typed text, not trimmed); a match against a
    // password still in the plain form of an older database stores its
    // hashed form in the same step (a failure to store it does not stop the
    // sign-in). An unknown name registers with PasswordHash of the typed
    // text. On Failed *message (when given) is the password library's or
    // the data layer's text for the user and the view is back in browsing;
    // a known row whose stored password cannot be read (deleted by another
    // program since the list was read) fails too.
    Outcome signIn(const QString& name, const QString& typed, QString* message = nullptr);

    // A course on a classroom server (see tb::classroom::isClassroom): the
    // PC reads no password, so signIn() asks the server's functions over
    // connection instead, and keeps the session they hand out. Matching the
    // typed name stays as above. A wrong password counts as WrongPassword;
    // a name that must wait, or a server that could not be asked, is Failed
    // with the server's Russian text. A new name registers on the server;
    // one registered meanwhile by another PC is read again and signed in.
    // nullptr: the file's way (also for a server that a copy made).
    void setClassroom(tb::Connection* connection);
    bool onClassroom() const { return classroom_ != nullptr; }
    // The session of the student signed in on a classroom server; empty for
    // a guest, on a file, and after signOut().
    const QString& sessionToken() const { return token_; }
    void signOut() { token_.clear(); }

private:
    Outcome classroomSignIn(const QString& name, const QString& typed, QString* message);
    // The server's student with the current row's id, reading the list
    // again when it is not known yet (registered since). false with *error
    // when the list cannot be read or the student is not on it.
    bool currentStudent(tb::classroom::Student* student, QString* error);

    // The index (rowOfName_): the hash of each row's upper-case name with
    // the row, sorted; built once from the names the list was filled with
    // (on a thread of its own, see names()) or at the first look-up, and
    // dropped whenever the view's rows change. Looking a name up then costs
    // a search among numbers and a comparison or two instead of a walk over
    // every row.
    int firstRowOf(const QString& name, int field) const;
    // Forgets the index (waiting for one still being built).
    void dropIndex();
    // Takes over the index built in the background, if one is.
    void takeIndex();

    tb::Dataset& users_;
    std::vector<std::pair<size_t, int>> rowOfName_;
    bool indexed_ = false;
    std::future<std::vector<std::pair<size_t, int>>> pendingIndex_;
    QObject watcher_;  // receives the view's change signal; goes with us
    tb::Connection* classroom_ = nullptr;
    QVector<tb::classroom::Student> students_;  // as the server listed them
    QString token_;
};

}  // namespace reader
