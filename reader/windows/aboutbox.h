#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the product title and who made the program. Shown modally by
// the main window's About button; closes with OK or its close box.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    // Whether the course is in a file, which protects nothing from whoever
    // can read its folder: the box then says so, beneath the credits, and
    // grows to hold it. A course on a server needs no such note.
    void setCourseInFile(bool inFile);

private:
    QLabel* Label2;         // the product title
    QLabel* Label1;         // for whom the program was made
    QLabel* Label3;         // credits
    QLabel* lblFileCourse;  // what a course in a file is for; hidden on a server
    QPushButton* BitBtn1;
};
