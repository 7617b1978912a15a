#pragma once

// The editor's change of the administration password, without a window: the
// window asks for the new password twice and hands both entries here; what
// to show and whether to ask again comes back as an outcome.

#include <QString>

namespace tb {
class Connection;
class Dataset;
}  // namespace tb

namespace editor {

struct PasswordChangeOutcome {
    enum class Step {
        AskAgain,  // the entries differ: both are asked again
        Nothing,   // both empty (or both prompts cancelled): nothing stored
        Stored,    // the stored form is in the first row of Adm
        Failed,    // it did not reach the file; message says why
    };
    Step step = Step::Nothing;
    QString message;  // for the user; empty when nothing is to be said
};

class PasswordChange {
public:
    // Both entries are trimmed first. Equal and not empty: the stored form of
    // the entry goes into the first row of Adm (a table without rows gets
    // one); adm is opened for that and closed again.
    static PasswordChangeOutcome apply(tb::Dataset& adm, const QString& first,
                                       const QString& second);

    // On a classroom's server the administration password is the teacher
    // login's own: the same steps, and an equal entry becomes that login's
    // password through teacher, the editor's open connection as the teacher.
    static PasswordChangeOutcome applyToTeacher(tb::Connection& teacher, const QString& first,
                                                const QString& second);

    static QString mismatchMessage();
    static QString changedMessage();
};

}  // namespace editor
