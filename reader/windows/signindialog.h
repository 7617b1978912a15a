#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;

namespace tb {
class Connection;
class Dataset;
}  // namespace tb

namespace reader {
class SignInRules;
}

// What the sign-in dialog's preparation works on, all the main window's:
// the reader's connection, its views on Users and Results, and the sign-in
// rules over Users.
struct SignInData {
    tb::Connection& connection;
    tb::Dataset& users;
    tb::Dataset& results;
    reader::SignInRules& rules;
};

// The sign-in dialog. Its preparation (FormCreate) connects the main window's
// connection to the database in the program folder, opens the students and
// their marks and lists the names; the sign-in loop itself is the main
// window's SignIn, which reads what was typed and shows the remark.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Runs the preparation at once; see failed().
    TForm2(const SignInData& data, const QString& programFolder, QWidget* parent = nullptr);

    // The preparation: the database file in the program folder, the
    // connection, tblUsers and tblResults, the name list. On a failure it has
    // shown its message and returns false; the caller ends the program.
    bool FormCreate();
    // The database file in the program folder, as the preparation looks
    // for it.
    static QString databaseFile(const QString& programFolder);
    // Whether the preparation that ran at creation failed.
    bool failed() const { return failed_; }

    // Enables btnOk exactly when the name, trimmed, is not empty.
    void cbxUserChange();

    // The signed-in flag: 1 when a student signed in, 0 for a guest. Set by
    // the main window's SignIn, read by grading and the results panel.
    int Tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // What was typed: the name trimmed, the password as typed.
    QString typedName() const;
    QString typedPassword() const;
    // Shows or hides "(введён неверный пароль)".
    void showWrongPassword(bool show);

    // The most characters that can be typed as a name.
    static constexpr int kMaxNameLength = 50;

private:
    QLabel* lblUser;
    QComboBox* cbxUser;
    QLabel* Label1;
    QLabel* lblNoPass;
    QLineEdit* edPass;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    SignInData data_;
    QStringListModel* names_;  // the items of cbxUser
    QString programFolder_;
    int tag_ = 0;
    bool failed_ = false;
};
