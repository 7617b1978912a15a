// The main window: chapter test, final test and grading. The drawing of
// questions and the grading arithmetic need no window and live in
// reader/testlogic; this file puts them on the test panel and the views.

#include <QButtonGroup>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "common/classroom/classroom.h"
#include "common/db/dataset.h"
#include "common/db/queries.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "reader/logic/marksstore.h"
#include "reader/logic/signin.h"
#include "reader/logic/testend.h"
#include "reader/logic/testlogic.h"
#include "reader/windows/mainwindow.h"
#include "reader/windows/signindialog.h"

struct TForm1::TestArea {
    reader::TestState state;
    reader::RandomGenerator rng;
    // On a classroom server: the test as the server drew it, graded there.
    tb::classroom::Draw draw;
};

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->adjustSize();
    tb::place(l, x, y, l->width(), l->height());
    return l;
}

// The question list's rows are 13 pixels high; the list lays them out over
// its whole width. Said once for every row: a test of a thousand questions
// would otherwise set it item by item, each change announced.
class QuestionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(0, 13);
    }
};

}  // namespace

// ------------------------------------------------------------ creation

void TForm1::createTestPanel() {
    Tests = std::make_shared<TestArea>();
    tblGlava->afterScroll = [this](tb::Dataset&) { tblGlavaAfterScroll(); };
    tblResults->newRecord = [this](tb::Dataset& ds) { tblResultsNewRecord(ds); };
}

void TForm1::createTestControls() {
    if (lbTestVopr)
        return;
    // Placed in the panel's design size (the content area) and carried to
    // its present size by their anchors.
    const QRect present = pTest2->geometry();
    pTest2->setGeometry(QRect(present.topLeft(), designContentArea().size()));

    lblTestVoprNum = makeLabel(pTest2, "lblTestVoprNum", QStringLiteral("Вопросы:"), 12, 10);

    lbTestVopr = new QListWidget(pTest2);
    lbTestVopr->setObjectName(QStringLiteral("lbTestVopr"));
    lbTestVopr->setAccessibleName(QStringLiteral("Вопросы теста"));
    lbTestVopr->setSelectionMode(QAbstractItemView::SingleSelection);
    lbTestVopr->setUniformItemSizes(true);
    lbTestVopr->setItemDelegate(new QuestionRowDelegate(lbTestVopr));
    tb::place(lbTestVopr, 12, 28, 73, 323, tb::AnchorLeft | tb::AnchorTop | tb::AnchorBottom);

    Label4 = makeLabel(pTest2, "Label4", QStringLiteral("Ответ:"), 96, 10);

    Panel1 = new QFrame(pTest2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Inner and outer bevel lowered: a two-pixel sunken edge.
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setLineWidth(2);
    tb::place(Panel1, 96, 28, 281, 37);

    rbGroup = new QButtonGroup(this);
    rbGroup->setObjectName(QStringLiteral("rbGroup"));
    rbGroup->setExclusive(true);
    QRadioButton** buttons[] = {&rbA, &rbB, &rbC, &rbD, &rbE};
    for (int i = 0; i < 5; ++i) {
        const QString letter(QChar(u'A' + i));
        auto* rb = new QRadioButton(letter, Panel1);
        rb->setObjectName(QStringLiteral("rb") + letter);
        rb->setAccessibleName(QStringLiteral("Ответ ") + letter);
        tb::place(rb, 8 + 56 * i, 12, 41, 17);
        rbGroup->addButton(rb);
        *buttons[i] = rb;
    }

    Label5 = makeLabel(pTest2, "Label5", QStringLiteral("Вопрос:"), 96, 70);

    btnTestEnd = new QPushButton(QStringLiteral("Закончить тестирование"), pTest2);
    btnTestEnd->setObjectName(QStringLiteral("btnTestEnd"));
    btnTestEnd->setCursor(Qt::PointingHandCursor);
    tb::place(btnTestEnd, 514, 28, 169, 37, tb::AnchorTop | tb::AnchorRight);

    // The Tab order inside the panel (the list, the answers, the page,
    // finish) is set with the window's (setTabOrders).

    connect(lbTestVopr, &QListWidget::currentRowChanged, this, [this] { lbTestVoprClick(); });
    // Every way a button gets checked (mouse, arrow keys, lbTestVoprClick)
    // records its letter.
    connect(rbGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* b, bool checked) {
        if (checked)
            rbAClick(b);
    });
    connect(btnTestEnd, &QPushButton::clicked, this, &TForm1::btnTestEndClick);

    pTest2->setGeometry(present);
    tb::applyAnchors(pTest2);
    setTabOrders();
}

// ------------------------------------------------------------ test state

const reader::TestState& TForm1::testState() const {
    return Tests->state;
}

int TForm1::btnAllTestTag() const {
    return btnAllTest ? btnAllTest->property("Tag").toInt() : 0;
}

void TForm1::setBtnAllTestTag(int tag) {
    if (btnAllTest)
        btnAllTest->setProperty("Tag", tag);
}

bool TForm1::testRunning() const {
    return !pTest2->isHidden();
}

// ------------------------------------------------------------ test list

void TForm1::tblGlavaAfterScroll() {
    tblQuery->close();
    tb::setTestsOfChapterQuery(*tblQuery, tblGlava->fieldText(QStringLiteral("Nomer")));
    if (!tblQuery->open())
        tb::Dialogs::message(this, tblQuery->error());
}

// ------------------------------------------------------------ assembly

void TForm1::fillQuestionList() {
    lbTestVopr->clear();
    // All items in one insertion (item by item, the list would announce
    // each of them); their height is the list's own (QuestionRowDelegate).
    lbTestVopr->addItems(Tests->state.items);
    for (int i = 0; i < lbTestVopr->count(); ++i)
        lbTestVopr->item(i)->setData(Qt::AccessibleTextRole, Tests->state.spokenItem(i));
}

void TForm1::StartChapterTest() {
    createTestControls();
    reader::TestState& state = Tests->state;
    setBtnAllTestTag(0);
    state.clear();
    lbTestVopr->clear();
    Tests->rng.reseed();

    tblQtest->close();
    if (SignInLogic->onClassroom()) {
        // The server draws the questions and keeps their answers.
        bool chapterOk = false, levelOk = false, variantOk = false;
        const qint64 chapter = tblGlava->fieldInt(QStringLiteral("Nomer"), &chapterOk);
        const qint64 level = tblQuery->fieldInt(QStringLiteral("Uroven"), &levelOk);
        const qint64 variant = tblQuery->fieldInt(QStringLiteral("Variant"), &variantOk);
        Tests->draw = {};
        QString error;
        if (chapterOk && levelOk && variantOk && !onServer([&] {
                return tb::classroom::drawChapterTest(*ADOConnection1, classroomToken(), chapter,
                                                      level, variant, &Tests->draw, &error);
            })) {
            tb::Dialogs::message(this, error);
            return;
        }
        if (Tests->draw.questions.isEmpty()) {
            tb::Dialogs::message(this, QStringLiteral("В этой главе нет вопросов для теста."));
            return;
        }
        reader::takeDraw(state, Tests->draw, ProgramFolder);
        fillQuestionList();
        showTestPanel();
        selectFirstQuestion();
        return;
    }
    tb::setQuestionsOfTestQuery(*tblQtest, tblGlava->fieldText(QStringLiteral("Nomer")),
                                tblQuery->fieldText(QStringLiteral("Uroven")),
                                tblQuery->fieldText(QStringLiteral("Variant")));
    if (!tblQtest->open()) {
        tb::Dialogs::message(this, tblQtest->error());
        return;
    }
    // A chapter without questions has an empty test list and so no selected
    // test; its pool is empty. Say so plainly instead of the data layer's
    // complaint about a missing row, and start nothing.
    if (tblQtest->recordCount() == 0) {
        tb::Dialogs::message(this, QStringLiteral("В этой главе нет вопросов для теста."));
        return;
    }
    reader::DatasetPool pool(*tblQtest);
    QString error;
    if (!reader::drawChapterTest(state, pool, Tests->rng, ProgramFolder, &error)) {
        tb::Dialogs::message(this, error);
        return;
    }
    fillQuestionList();

    // The chapter area stays visible underneath.
    showTestPanel();
    selectFirstQuestion();
}

void TForm1::btnAllTestClick() {
    createTestControls();
    reader::TestState& state = Tests->state;
    state.clear();
    lbTestVopr->clear();
    Tests->rng.reseed();

    // The pools are read as ids, and only the drawn questions in full;
    // tblQtest, the pool of a chapter test, is not used by a final test.
    tblQtest->close();
    if (SignInLogic->onClassroom()) {
        Tests->draw = {};
        QString error;
        if (!onServer([&] {
                return tb::classroom::drawFinalTest(*ADOConnection1, classroomToken(), &Tests->draw,
                                                    &error);
            })) {
            tb::Dialogs::message(this, error);
            return;
        }
        if (Tests->draw.questions.isEmpty()) {
            tb::Dialogs::message(this, reader::finalTestEmptyMessage());
            return;
        }
        reader::takeDraw(state, Tests->draw, ProgramFolder);
    } else if (!drawFinalTestHere()) {
        return;
    }
    fillQuestionList();

    showTestPanel();
    WebBrowser->showPage(QStringLiteral("about:blank"));
    selectFirstQuestion();
    pAll->hide();
    setBtnAllTestTag(1);
}

bool TForm1::drawFinalTestHere() {
    reader::TestState& state = Tests->state;
    reader::LevelPool pool(*ADOConnection1);
    const reader::LoadPool load = [&pool](int chapter, int level, QString* error) {
        return pool.load(chapter, level, error);
    };
    QString error;
    switch (reader::drawFinalTest(state, pool, Tests->rng, ProgramFolder, load, &error)) {
        case reader::FinalTestResult::Ok:
            break;
        case reader::FinalTestResult::Empty:
            // Short pools give what they hold; only a test without any
            // question is not started.
            tb::Dialogs::message(this, reader::finalTestEmptyMessage());
            return false;
        case reader::FinalTestResult::Failed:
            state.clear();
            tb::Dialogs::message(this, error);
            return false;
    }
    return true;
}

void TForm1::selectFirstQuestion() {
    // The selection change would show the question too; blocked, so that
    // the page is asked for once, by the one explicit call.
    {
        const QSignalBlocker quiet(lbTestVopr);
        lbTestVopr->setCurrentRow(0);
    }
    lbTestVoprClick();
}

void TForm1::showTestPanel() {
    pTest2->show();
    pTest2->raise();
    for (QPushButton* b : {btnLections, btnLabs, btnTests, btnHelp, btnInfo, btnKey})
        b->setEnabled(false);
    // The chapter area stays beneath the panel during a chapter test, and
    // with it the Open button, the window's default button: an Enter that
    // reached it would assemble a new test and drop the answers given so
    // far, and Tab could reach the chapter grid and change the chapter that
    // grading relies on. Nothing in it may be used until the test ends.
    pAll->setEnabled(false);
    lbTestVopr->setFocus();
}

// ------------------------------------------------------------ answering

void TForm1::lbTestVoprClick() {
    createTestControls();
    const reader::TestState& state = Tests->state;
    const int i = lbTestVopr->currentRow();
    if (i < 0 || i >= state.count())
        return;
    wbTest->showPage(state.QuestionFiles[i]);
    // A screen reader names each answer button by the option it stands for.
    const QStringList names = reader::TestState::answerNames(state.QuestionFiles[i]);
    const QList<QAbstractButton*> answerButtons = rbGroup->buttons();
    for (int k = 0; k < answerButtons.size() && k < names.size(); ++k)
        answerButtons[k]->setAccessibleName(names[k]);
    // An exclusive group cannot be left with no button checked.
    rbGroup->setExclusive(false);
    for (QAbstractButton* b : rbGroup->buttons())
        b->setChecked(false);
    rbGroup->setExclusive(true);
    const QString given = state.GivenAnswers[i].left(1);
    for (QAbstractButton* b : rbGroup->buttons()) {
        if (b->text() == given) {
            b->setChecked(true);  // runs rbAClick with the same letter
            break;
        }
    }
}

void TForm1::rbAClick(QAbstractButton* button) {
    createTestControls();
    const int i = lbTestVopr->currentRow();
    if (i < 0 || !button)
        return;
    Tests->state.setAnswer(i, button->text());
    if (QListWidgetItem* it = lbTestVopr->item(i); it && i < Tests->state.items.size()) {
        it->setText(Tests->state.items[i]);
        it->setData(Qt::AccessibleTextRole, Tests->state.spokenItem(i));
    }
}

// ------------------------------------------------------------ grading

void TForm1::tblResultsNewRecord(tb::Dataset& ds) {
    bool ok = false;
    const qint64 student = tblUsers->fieldInt(QStringLiteral("id"), &ok);
    if (ok)
        ds.setFieldInt(QStringLiteral("id_name"), student);
    const qint64 chapter = tblGlava->fieldInt(QStringLiteral("Nomer"), &ok);
    if (ok)
        ds.setFieldInt(QStringLiteral("NomerGlavy"), chapter);
}

tb::Attempt TForm1::finishedAttempt(int right, int total, qint64 percent) const {
    reader::FinishedTest test;
    test.studentId = tblUsers->fieldInt(QStringLiteral("id"));
    test.studentName = tblUsers->fieldText(QStringLiteral("Name"));
    test.taken = QDateTime::currentDateTime();
    test.finalTest = btnAllTestTag() == 1;
    if (!test.finalTest) {
        bool ok = false;
        const qint64 chapter = tblQtest->fieldText(QStringLiteral("NomerGlavy")).toLongLong(&ok);
        if (ok)
            test.chapter = chapter;
        const qint64 variant = tblQuery->fieldInt(QStringLiteral("Variant"), &ok);
        if (ok)
            test.variant = variant;
    }
    return reader::finishedAttempt(Tests->state, test, right, total, percent);
}

bool TForm1::storeMarks(int level, qint64 percent, const tb::Attempt& attempt) {
    // A row the journal has in editing is settled first, as leaving it would.
    if (!tblResults->checkBrowseMode()) {
        tb::Dialogs::message(this, tblResults->error());
        return false;
    }
    reader::Grading grading;
    grading.student = tblUsers->fieldInt(QStringLiteral("id"));
    grading.chapter = tblQtest->fieldText(QStringLiteral("NomerGlavy"));
    grading.level = level;
    grading.percent = percent;
    // Rows left from another student (they could not be read again) name
    // no row of this one.
    grading.currentRow = tblResults->recordCount() > 0 && !tblResults->isStale()
                             ? tblResults->rowKey(tblResults->currentIndex())
                             : 0;
    reader::GradingOutcome outcome;
    QString error;
    reader::MarksStore store(*ADOConnection1);
    if (!store.store(grading, &outcome, &error, &attempt)) {
        tb::Dialogs::message(this, error);
        return false;
    }
    // The marks as stored, other readers' included, in chapter order; the
    // row of the tested chapter current when a mark was set.
    if (!tblResults->refresh()) {
        tb::Dialogs::message(this, QStringLiteral("Оценка сохранена, но список оценок не удалось "
                                                  "прочитать заново: %1")
                                       .arg(tblResults->error()));
        return true;
    }
    if (outcome.markSet)
        tblResults->locate(QStringLiteral("id_name;NomerGlavy"),
                           {QString::number(grading.student), grading.chapter.trimmed()});
    return true;
}

void TForm1::btnTestEndClick() {
    createTestControls();
    if (!tb::Dialogs::confirm(this, QStringLiteral("Вы уверены?")))
        return;
    if (SignInLogic->onClassroom()) {
        // A failed grading has said why; the test stays open with its
        // answers, and finishing can be tried again.
        if (finishOnClassroom())
            leaveTest();
        return;
    }
    const reader::TestState& state = Tests->state;
    const int right = reader::countRight(state.GivenAnswers, state.RightAnswers);
    const int n = lbTestVopr->count();
    const qint64 percent = reader::percentage(right, n);
    const reader::TestEndStore stores =
        reader::whatTestEndStores(Form2 && Form2->Tag() == 1, btnAllTestTag() == 1);

    if (stores != reader::TestEndStore::MarksAndAttempt) {
        // A failed log keeps the test open, as a failed store of marks does.
        if (stores == reader::TestEndStore::AttemptOnly) {
            tb::Attempt attempt = finishedAttempt(right, n, percent);
            QString error;
            if (!tb::recordAttempt(*ADOConnection1, attempt, &error)) {
                tb::Dialogs::message(this, error);
                return;
            }
        }
        tb::Dialogs::message(this, reader::scoreMessage(right, n));
        btnLectionsClick();
    } else {
        const int level = int(tblQuery->fieldInt(QStringLiteral("Uroven")));
        // A failed store has shown its message; the test stays open with its
        // answers, and finishing can be tried again.
        if (!storeMarks(level, percent, finishedAttempt(right, n, percent)))
            return;
        btnInfoClick();
    }
    leaveTest();
}

QString TForm1::classroomToken() const {
    return Form2 && Form2->Tag() == 1 ? SignInLogic->sessionToken() : QString();
}

bool TForm1::onServer(const std::function<bool()>& call) {
    // A connection another PC or the server ended is opened again by the
    // next command: the call is made once more, and the student loses
    // nothing (the session and the draw live on the server).
    if (call())
        return true;
    return ADOConnection1->connectionLost() && call();
}

bool TForm1::finishOnClassroom() {
    const reader::TestState& state = Tests->state;
    const bool final = btnAllTestTag() == 1;
    const bool signedIn = Form2 && Form2->Tag() == 1;
    // Rows left from another student (they could not be read again) name
    // no row of this one.
    const qint64 currentRow =
        tblResults->isOpen() && tblResults->recordCount() > 0 && !tblResults->isStale()
            ? tblResults->rowKey(tblResults->currentIndex())
            : 0;
    tb::classroom::Grade grade;
    QString error;
    if (!onServer([&] {
            return tb::classroom::gradeTest(*ADOConnection1, classroomToken(), Tests->draw,
                                            reader::givenAnswers(state), currentRow, &grade,
                                            &error);
        })) {
        tb::Dialogs::message(this, error);
        return false;
    }
    if (!signedIn || final) {
        tb::Dialogs::message(this, reader::scoreMessage(grade.right, grade.total));
        btnLectionsClick();
        return true;
    }
    // The marks as the server stored them, in chapter order; the row of the
    // tested chapter current when a mark was set.
    if (!tblResults->refresh()) {
        tb::Dialogs::message(this, QStringLiteral("Оценка сохранена, но список оценок не удалось "
                                                  "прочитать заново: %1")
                                       .arg(tblResults->error()));
    } else if (grade.markSet && !Tests->draw.questions.isEmpty()) {
        tblResults->locate(
            QStringLiteral("id_name;NomerGlavy"),
            {tblUsers->fieldText(QStringLiteral("id")), Tests->draw.questions.first().chapter});
    }
    btnInfoClick();
    return true;
}

void TForm1::leaveTest() {
    for (QPushButton* b : {btnLections, btnLabs, btnTests, btnHelp, btnKey})
        b->setEnabled(true);
    btnInfo->setEnabled(Form2 && Form2->Tag() == 1);
    pAll->setEnabled(true);
    pTest2->hide();
}
