#include "reader/windows/signindialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QValidator>

#include <algorithm>

#include "common/classroom/classroom.h"
#include "common/course/pagepaths.h"
#include "common/course/textutil.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/opentextbook.h"
#include "common/db/settings.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/style.h"
#include "reader/logic/signin.h"
#include "reader/widgets/framepaint.h"

namespace {

const QColor kLabelText(0x00, 0x2D, 0x59);   // #002D59
const QColor kButtonText(0x00, 0x38, 0x73);  // #003873

// The labels size themselves to their text: the substitute of the design font
// may be wider than the design font.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    tb::setTextColor(l, colour);
    return l;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& glyph) {
    auto* b = new QPushButton(reader::glyphIcon(glyph), text, parent);
    b->setObjectName(QLatin1String(name));
    b->setIconSize(QSize(24, 24));
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    tb::setTextColor(b, kButtonText);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Keeps the name within its length. A line edit's own maximum counts UTF-16
// code units and cuts a pasted or typed text anywhere, even inside an emoji's
// surrogate pair, leaving half a character that is stored as "?". Here what
// was just put in before the cursor is shortened instead, on a character
// boundary, so what was there before stays as it was.
class NameLengthValidator : public QValidator {
public:
    NameLengthValidator(int maxUnits, QObject* parent) : QValidator(parent), max_(maxUnits) {}

    State validate(QString& input, int& pos) const override {
        const int excess = int(input.size()) - max_;
        if (excess <= 0)
            return Acceptable;
        if (pos < excess) {
            input = tb::cutAtCharacterBoundary(input, max_);
            pos = std::min(pos, int(input.size()));
            return Acceptable;
        }
        const QString head = tb::cutAtCharacterBoundary(input.left(pos), pos - excess);
        input = head + input.mid(pos);
        pos = int(head.size());
        return Acceptable;
    }

private:
    int max_;
};

}  // namespace

TForm2::TForm2(const SignInData& data, const QString& programFolder, QWidget* parent)
    : QDialog(parent), data_(data), programFolder_(tb::stripTrailingSeparator(programFolder)) {
    setObjectName(QStringLiteral("Form2"));
    // A small tool window: narrow caption with a close box, fixed size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(" Вход в учебник"));
    setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(269, 151);

    lblUser =
        makeLabel(this, "lblUser", QStringLiteral("Введите Фамилию имя и отчество:"), kLabelText);
    tb::place(lblUser, 12, 12, 211, 13);
    lblUser->adjustSize();

    cbxUser = new QComboBox(this);
    cbxUser->setObjectName(QStringLiteral("cbxUser"));
    cbxUser->setEditable(true);
    // Free text: what is typed stays as typed (no completion, nothing added to
    // the list on Enter).
    cbxUser->setInsertPolicy(QComboBox::NoInsert);
    cbxUser->setCompleter(nullptr);
    cbxUser->lineEdit()->setValidator(new NameLengthValidator(kMaxNameLength, cbxUser));
    cbxUser->setMaxVisibleItems(16);
    names_ = new QStringListModel(cbxUser);
    cbxUser->setModel(names_);
    {
        QFont f = cbxUser->font();
        f.setBold(true);
        cbxUser->setFont(f);
    }
    tb::place(cbxUser, 12, 28, 245, 21, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    Label1 = makeLabel(this, "Label1", QStringLiteral("Пароль:"), kLabelText);
    tb::place(Label1, 12, 60, 49, 13);
    Label1->adjustSize();

    lblNoPass = makeLabel(this, "lblNoPass", QStringLiteral("(введён неверный пароль)"), Qt::red);
    tb::place(lblNoPass, 68, 60, 159, 13);
    lblNoPass->adjustSize();
    lblNoPass->hide();

    edPass = new QLineEdit(this);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setEchoMode(QLineEdit::Password);
    edPass->setStyleSheet(QStringLiteral(
        "QLineEdit { lineedit-password-character: 42; lineedit-password-mask-delay: 0; }"));
    tb::place(edPass, 12, 77, 245, 21);

    btnOk = makeButton(this, "btnOk", QStringLiteral("OK"), QStringLiteral(":/glyph/ok"));
    tb::place(btnOk, 12, 108, 109, 30);
    btnOk->setEnabled(false);
    btnOk->setDefault(true);

    btnCancel =
        makeButton(this, "btnCancel", QStringLiteral("Отмена"), QStringLiteral(":/glyph/cancel"));
    tb::place(btnCancel, 148, 108, 109, 30);
    tb::letFocusedButtonsTakeEnter(this);

    // A screen reader names each box by the label above it.
    lblUser->setBuddy(cbxUser);
    Label1->setBuddy(edPass);

    // The password box follows the name, so that a name, Tab, a password
    // and Enter register the password typed, not an empty one.
    setTabOrder(cbxUser, edPass);
    setTabOrder(edPass, btnOk);
    setTabOrder(btnOk, btnCancel);

    connect(cbxUser, &QComboBox::editTextChanged, this, &TForm2::cbxUserChange);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    failed_ = !FormCreate();
}

QString TForm2::databaseFile(const QString& programFolder) {
    return tb::resolvePage(tb::stripTrailingSeparator(programFolder),
                           QStringLiteral("\\Tivalo.mdb"));
}

bool TForm2::FormCreate() {
    // What was typed stays through the preparation (7.).
    const QString typed = cbxUser->currentText();
    // The names of a former preparation (after the journal closes) are let
    // go first, before the students are read again: the new rows then take
    // the memory of the old names as it is given back. Let go at the end,
    // a hundred thousand small blocks would lie unsorted in the allocator's
    // free list, and every allocation after that (typing, the password's
    // statement, the chapter views after OK) would pay for sorting part of
    // them: about 3 ms each at 100,000 students.
    names_->setStringList({});
    tb::Connection* conn = &data_.connection;
    // 1. A school's server named in Tivalo.ini takes the place of the file.
    const tb::DatabaseSettings settings =
        tb::databaseSettings(programFolder_, QStringLiteral("Tivalo.ini"));
    if (!settings.error.isEmpty()) {
        tb::Dialogs::message(nullptr, settings.error);
        return false;
    }
    // 2.-3. The database file must be there; connect.
    QString error;
    switch (tb::openTextbook(*conn, tb::placeFromSettings(settings, databaseFile(programFolder_)),
                             &error)) {
        case tb::OpenOutcome::Opened:
            break;
        case tb::OpenOutcome::NoFile:
            tb::Dialogs::message(nullptr,
                                 QStringLiteral("Не найдена база данных программы (Tivalo.mdb)!"));
            return false;
        case tb::OpenOutcome::Refused:
            tb::Dialogs::message(nullptr, error);
            return false;
    }
    // A classroom server signs in through its functions; a file, or a
    // server database that its own login owns, as always.
    bool classroom = false;
    if (!tb::classroom::isClassroom(*conn, &classroom, &error)) {
        conn->close();
        tb::Dialogs::message(nullptr, error);
        return false;
    }
    data_.rules.setClassroom(classroom ? conn : nullptr);
    // 4. The students and their marks, in one request on a server. The
    // names' walk ends on the last row: the cursor stands there before the
    // marks are read, so they are read once, for that student.
    if (tb::Dataset* failed = tb::Dataset::openTogether({&data_.users, &data_.results},
                                                        tb::Dataset::MasterRow::Last)) {
        const QString error = failed->error();
        conn->close();
        tb::Dialogs::message(nullptr, error);
        return false;
    }
    // 5.-6. The names, read without moving the cursor (each move of
    // tblUsers reloads tblResults), ascending ignoring letter case.
    const QStringList names = data_.rules.names();
    // 7. The new list; what was typed stays.
    // One model with every name at once: adding the items one by one makes
    // the list announce each of them.
    names_->setStringList(names);
    cbxUser->setCurrentIndex(-1);
    cbxUser->setEditText(typed);
    cbxUserChange();
    // The walk ends on the last row.
    data_.users.last();
    return true;
}

void TForm2::cbxUserChange() {
    btnOk->setEnabled(!tb::trimControl(cbxUser->currentText()).isEmpty());
}

QString TForm2::typedName() const {
    return tb::trimControl(cbxUser->currentText());
}

QString TForm2::typedPassword() const {
    return edPass->text();
}

void TForm2::showWrongPassword(bool show) {
    lblNoPass->setVisible(show);
}
