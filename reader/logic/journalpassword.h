#pragma once

// The journal's administration password without a window: whether an entry
// opens the journal, and storing a new one, over the view on Adm. The window
// asks for the entry and shows the message these return.

#include <QString>

namespace tb {
class Connection;
class Dataset;
struct ServerAddress;
}  // namespace tb

namespace reader {

// What a password step decided, and the text for the user when there is
// something to say (empty otherwise).
struct JournalVerdict {
    bool ok = false;
    QString message;
};

class JournalPassword {
public:
    // adm: the view on Adm, open only while one of these runs.
    explicit JournalPassword(tb::Dataset& adm);

    // Whether the entry (trimmed here; Cancel gives empty text) opens the
    // journal. A wrong entry says nothing; a table that cannot be opened
    // says the engine's text, a password that cannot be checked the
    // password library's.
    JournalVerdict unlock(const QString& entry);
    // Stores the stored form of a new password; an entry empty after
    // trimming changes nothing and is no failure. A failed store says the
    // data layer's text.
    JournalVerdict change(const QString& entry);

private:
    tb::Dataset& adm_;
};

// On a classroom server the administration password is the teacher login's
// own, checked by the server: the journal opens a connection of its own as
// the teacher (teacher, pointed at the course pc names) and works on it.
// The entry is trimmed as above. A wrong or empty entry says nothing; a
// server that could not be reached says why.
JournalVerdict unlockTeacher(tb::Connection& teacher, const tb::ServerAddress& pc,
                             const QString& entry);
// Sets the teacher login's password through its open connection; an entry
// empty after trimming changes nothing and is no failure.
JournalVerdict changeTeacher(tb::Connection& teacher, const QString& entry);

}  // namespace reader
