#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;

class TForm1;

// The sign-in dialog. Its preparation (FormCreate) connects the main window's
// connection to the database in the program folder, opens the students and
// their marks and lists the names; the sign-in loop itself is the main
// window's SignIn.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Runs the preparation at once; see failed().
    TForm2(TForm1& mainWindow, const QString& programFolder, QWidget* parent = nullptr);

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

    // The signed-in flag: 1 when a student signed in, 0 for a guest.
    int Tag = 0;

    QLabel* lblUser;
    QComboBox* cbxUser;
    QLabel* Label1;
    QLabel* lblNoPass;
    QLineEdit* edPass;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The most characters that can be typed as a name.
    static constexpr int kMaxNameLength = 50;

private:
    TForm1& main_;
    QStringListModel* names_;  // the items of cbxUser
    QString programFolder_;
    bool failed_ = false;
};
