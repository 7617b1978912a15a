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

private:
    QLabel* Label2;  // the product title
    QLabel* Label1;  // for whom the program was made
    QLabel* Label3;  // credits
    QPushButton* BitBtn1;
};
