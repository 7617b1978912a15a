/*
 * Builds a fixed-size dialog of labels and one OK button at set pixel positions, in one of two
 * heights. The constructor lays out the short form with the note about a course in a file hidden;
 * setCourseInFile then switches between the short and the tall form. The controls are children of
 * the dialog, which deletes them.
 */
#include "reader/windows/aboutbox.h"

#include <QLabel>
#include <QPushButton>

#include "common/widgets/anchors.h"
#include "common/widgets/style.h"
#include "reader/widgets/framepaint.h"

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    // A fixed dialog with a close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Об авторах"));
    setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(331, 253);

    Label2 = new QLabel(QStringLiteral("Сельвара"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    Label2->setFont(tb::pixelFont(QStringLiteral("Verdana"), 13, true));
    // The designed #0080FF, darkened only as far as 4.5:1 against the box
    // needs (#006AD4 on the usual #EFEFEF).
    tb::setTextColor(
        Label2, tb::withContrast(QColor(0x00, 0x80, 0xFF), palette().color(QPalette::Window), 4.5));
    tb::place(Label2, 8, 8, 313, 57);

    Label1 = new QLabel(QStringLiteral("Электронный учебник подготовлен для кафедры высшей "
                                       "математики математического факультета."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tb::place(Label1, 12, 68, 309, 39);

    Label3 = new QLabel(QStringLiteral("Программу написал коллектив разработчиков кафедры. "
                                       "Замысел учебника и его содержание принадлежат "
                                       "преподавателям курса."),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tb::place(Label3, 12, 124, 309, 78);

    lblFileCourse = new QLabel(
        QStringLiteral("Учебник в файле — для одного доверенного компьютера или для "
                       "самостоятельных занятий: кто может открыть папку учебника, тот может "
                       "прочитать и изменить в нём всё, ответы и оценки тоже."),
        this);
    lblFileCourse->setObjectName(QStringLiteral("lblFileCourse"));
    lblFileCourse->setWordWrap(true);
    lblFileCourse->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tb::place(lblFileCourse, 12, 206, 309, 72);
    // The note takes y 206 to 278 and so would lie across the OK button at 216 in the short form;
    // it stays hidden until setCourseInFile(true) moves the button down.
    lblFileCourse->hide();

    BitBtn1 = new QPushButton(reader::glyphIcon(QStringLiteral(":/glyph/ok")), QStringLiteral("OK"),
                              this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setDefault(true);
    tb::place(BitBtn1, 114, 216, 105, 29);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    tb::letFocusedButtonsTakeEnter(this);
}

// Sizes and positions are worked out from the short form each time, not from the present one, so
// repeated calls do not add up and either form can follow the other.
void TForm3::setCourseInFile(bool inFile) {
    lblFileCourse->setVisible(inFile);
    // With the note the button moves from 216 to 284, 6 pixels below the note's end at 278, and
    // the box grows from 253 to 321. The 8 pixels beneath the button stay the same in both forms.
    // A change to the note's height has to be matched here.
    const int extra = inFile ? 68 : 0;
    setFixedSize(331, 253 + extra);
    tb::place(BitBtn1, 114, 216 + extra, 105, 29);
}
