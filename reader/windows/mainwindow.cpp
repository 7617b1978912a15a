// The main window: creation, sign-in, sections and pages, column fitting.
// The test, journal and frame areas of the same class live in files of their
// own (see mainwindow.h).

#include "reader/windows/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>

#include <initializer_list>

#include "common/course/pagepaths.h"
#include "common/course/passwords.h"
#include "common/course/textutil.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/opentextbook.h"
#include "common/db/schema.h"
#include "common/db/settings.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/startup.h"
#include "common/widgets/style.h"
#include "reader/logic/signin.h"
#include "reader/widgets/ImageBtn.h"
#include "reader/widgets/framepaint.h"
#include "reader/windows/aboutbox.h"
#include "reader/windows/accessiblenames.h"
#include "reader/windows/signindialog.h"

// The reader's pictures live in a resource file compiled into a static
// library; a static library's resources have to be registered by hand.
static void initReaderResources() {
    Q_INIT_RESOURCE(reader);
}

namespace {

const QColor kWindowText(0x00, 0x38, 0x73);   // #003873
const QColor kPanelText(0x1E, 0x1E, 0x1E);    // #1E1E1E
const QColor kCaptionText(0x3B, 0x3B, 0x3B);  // #3B3B3B

// Design client size of the window.
constexpr int kDesignWidth = 733;
constexpr int kDesignHeight = 538;

// The content area, shared by the main browser and the four panels.
constexpr int kContentLeft = 16;
constexpr int kContentTop = 109;
constexpr int kContentHeight = 363;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& glyph) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(reader::glyphIcon(glyph));
    b->setIconSize(QSize(24, 24));
    return b;
}

// A panel over the content area: no outer bevel, a single border.
QFrame* makePanel(QWidget* parent, const char* name, QFrame::Shadow shadow = QFrame::Plain) {
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(shadow == QFrame::Plain ? QFrame::Box : QFrame::Panel);
    p->setFrameShadow(shadow);
    p->setLineWidth(1);
    // Opaque: a panel covers the browser and the panels beneath it.
    p->setAutoFillBackground(true);
    p->hide();
    return p;
}

// The settings that every read-only grid of the reader shares.
tb::DbGrid* makeGrid(QWidget* parent, const char* name, tb::Dataset* dataset,
                     const QVector<tb::DbColumn>& columns, bool alwaysShowSelection) {
    auto* g = new tb::DbGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setDataset(dataset);
    g->setColumns(columns);
    g->setReadOnly(true);
    g->setRowSelect(true);
    g->setAlwaysShowSelection(alwaysShowSelection);
    g->setRowIndicator(true);
    g->setLines(true);
    g->setAccessibleName(reader::gridAccessibleName(g->objectName()));
    g->setFont(tb::pixelFont(QStringLiteral("Tahoma"), 13, true));
    g->setTitleFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    tb::setTextColor(g, kPanelText);
    return g;
}

tb::DbColumn column(const QString& field, const QString& title, int width, Qt::Alignment titleAlign,
                    Qt::Alignment valueAlign = Qt::AlignLeft) {
    tb::DbColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.titleAlign = titleAlign | Qt::AlignVCenter;
    c.valueAlign = valueAlign | Qt::AlignVCenter;
    return c;
}

// Swallows what the user does with the mouse and keyboard on one window and
// its controls; everything else reaches them as usual.
class InputGuardFilter : public QObject {
public:
    InputGuardFilter(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::Enter:
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TabletPress:
                break;
            default:
                return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        return w && (w == window_ || window_->isAncestorOf(w));
    }

private:
    QWidget* window_;
};

}  // namespace

TForm1::TForm1(const QString& programFolder, QWidget* parent)
    : QWidget(parent), ProgramFolder(tb::stripTrailingSeparator(programFolder)) {
    initReaderResources();
    setObjectName(QStringLiteral("Form1"));
    execDialog = [](QDialog& dialog) { return dialog.exec(); };

    setWindowTitle(QStringLiteral("Сельвара"));
    resize(kDesignWidth, kDesignHeight);
    // At a large scale the designed size may not fit the screen.
    tb::keepOnScreen(this);
    setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    tb::setTextColor(this, kWindowText);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));

    createData();
    createControls();
    FormCreate();
    tb::letFocusedButtonsTakeEnter(this);
}

TForm1::~TForm1() {
    // The web engine calls back into the page it prints when the printing
    // is done; a page taken away before then takes the program with it.
    WaitForPrinting();
    FormDestroy();
    // The sign-in rules go first, then the connection with its views (see
    // the members); the grids only watch the views.
}

// ------------------------------------------------------------ creation

void TForm1::createData() {
    ADOConnection1 = std::make_unique<tb::Connection>();
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    // Deleted by its owner before the window's children go.
    ADOConnection1->setParent(this);
    auto view = [this](const char* name) {
        // The connection owns the view: it is the view's parent.
        auto* ds = new tb::Dataset(ADOConnection1.get(), ADOConnection1.get());
        ds->setObjectName(QLatin1String(name));
        return ds;
    };

    tblGlava = view("tblGlava");
    tblGlava->setTable(QStringLiteral("Glava"));
    tblGlava->setReadOnly(true);
    tblGlava->setOrderFields(QStringLiteral("Nomer"));
    // tblGlava->afterScroll (refreshing the test list) is set by the test area.

    tblTema = view("tblTema");
    tblTema->setTable(QStringLiteral("Tema"));
    tblTema->setReadOnly(true);
    tblTema->setMaster(tblGlava, QStringLiteral("Nomer"), QStringLiteral("NomerGlavy"));
    tblTema->setOrderFields(QStringLiteral("NomerGlavy;Nomer"));

    tblZadacha = view("tblZadacha");
    tblZadacha->setTable(QStringLiteral("Zadacha"));
    tblZadacha->setReadOnly(true);
    tblZadacha->setMaster(tblGlava, QStringLiteral("Nomer"), QStringLiteral("NomerGlavy"));
    tblZadacha->setOrderFields(QStringLiteral("NomerGlavy;Nomer"));

    tblUsers = view("tblUsers");
    tblUsers->setTable(QStringLiteral("Users"));
    // No list shows the stored passwords: each is read when its student
    // signs in, instead of all of them with the names of a whole school.
    tblUsers->setDeferredFields(QStringLiteral("Pass"));

    tblResults = view("tblResults");
    tblResults->setTable(QStringLiteral("Results"));
    tblResults->setMaster(tblUsers, QStringLiteral("id"), QStringLiteral("id_name"));
    tblResults->setOrderFields(QStringLiteral("id_name;NomerGlavy"));
    // tblResults->newRecord (the keys of a new row) is set by the grading area.

    tblAdm = view("tblAdm");
    tblAdm->setTable(QStringLiteral("Adm"));

    tblQuery = view("tblQuery");
    tblQtest = view("tblQtest");
    tblHistory = view("tblHistory");

    SignInLogic = std::make_unique<reader::SignInRules>(*tblUsers);
}

void TForm1::createControls() {
    // Created nearly in the window's tab order: the main browser, the
    // caption and the section buttons at the top, the bottom buttons on the
    // left, the panels over the content area, the bottom buttons on the right
    // with the journal, the chapter area.
    // The main browser comes first: the web engine starts with its view and
    // waits a while for its helper process, while another thread fills the
    // caches the other controls need (ReaderProgram::Start). It overlaps no
    // control, so the order of making shows nowhere; the Tab order is set
    // by setTabOrders.
    WebBrowser = new tb::PageViewer(ProgramFolder, this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->createView();
    createTopControls();
    createBottomLeftButtons();
    createContentPanels();
    createBottomRightButtons();
    // The controls of the journal, the results panel, the chapter area and
    // the test panel are made when their panel is first needed
    // (createJournal, createResultsPanel, createChapterArea,
    // createTestControls): a start shows none of them, and their eight grids
    // would cost it more than the rest of the window.
    pAll = makePanel(this, "pAll");
    // Inner design size 690 × 359 (createChapterArea).
    pAll->setGeometry(kContentLeft, kContentTop, 690 + 2, 359 + 2);
    pAll->setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    tb::setTextColor(pAll, kPanelText);
    connectControls();
}

void TForm1::createTopControls() {
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCaption->setWordWrap(true);
    lblCaption->setFont(tb::pixelFont(QStringLiteral("Verdana"), 12, true));
    tb::setTextColor(lblCaption, kCaptionText);
    tb::place(lblCaption, 92, 88, 550, 17, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    const tb::Anchors topRight = tb::AnchorTop | tb::AnchorRight;
    btnLections = makeButton(this, "btnLections", QStringLiteral("Теория"),
                             QStringLiteral(":/glyph/lections"));
    tb::place(btnLections, 251, 43, 149, 30, topRight);
    btnLabs =
        makeButton(this, "btnLabs", QStringLiteral("Практика"), QStringLiteral(":/glyph/labs"));
    tb::place(btnLabs, 410, 43, 149, 30, topRight);
    btnTests =
        makeButton(this, "btnTests", QStringLiteral("Тесты"), QStringLiteral(":/glyph/tests"));
    tb::place(btnTests, 569, 43, 149, 30, topRight);
    for (QPushButton* b : {btnLections, btnLabs, btnTests})
        b->setCursor(Qt::PointingHandCursor);
}

void TForm1::createBottomLeftButtons() {
    const tb::Anchors leftBottom = tb::AnchorLeft | tb::AnchorBottom;
    btnInfo =
        makeButton(this, "btnInfo", QStringLiteral("Результаты"), QStringLiteral(":/glyph/info"));
    tb::place(btnInfo, 138, 493, 112, 30, leftBottom);
    btnHelp =
        makeButton(this, "btnHelp", QStringLiteral("Справка"), QStringLiteral(":/glyph/help"));
    tb::place(btnHelp, 16, 493, 112, 30, leftBottom);
}

void TForm1::createContentPanels() {
    // The panels get the design size of the content area, so that what is
    // placed inside them keeps its distances when FormCreate lays them out.
    const QRect content = designContentArea();
    pTest2 = makePanel(this, "pTest2");
    pTest2->setGeometry(content);
    wbTest = new tb::PageViewer(ProgramFolder, pTest2);
    wbTest->setObjectName(QStringLiteral("wbTest"));
    // The test panel's other controls are built by the test area.

    pInfo = makePanel(this, "pInfo", QFrame::Sunken);
    // Inner design size 652 × 359 (createResultsPanel).
    pInfo->setGeometry(kContentLeft, kContentTop, 652 + 2, 359 + 2);
    pInfo->setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    tb::setTextColor(pInfo, kPanelText);

    pAdmin = makePanel(this, "pAdmin");
    pAdmin->setGeometry(content);
    {
        QPalette pal = pAdmin->palette();
        pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // silver
        pAdmin->setPalette(pal);
    }
    // The journal's controls are built by the journal area.
}

QRect TForm1::designContentArea() {
    return QRect(kContentLeft, kContentTop, kDesignWidth - 2 * kContentLeft, kContentHeight);
}

void TForm1::createBottomRightButtons() {
    const tb::Anchors rightBottom = tb::AnchorRight | tb::AnchorBottom;
    btnAbout =
        makeButton(this, "btnAbout", QStringLiteral("Авторы"), QStringLiteral(":/glyph/about"));
    tb::place(btnAbout, 605, 493, 112, 29, rightBottom);
    btnKey = makeButton(this, "btnKey", QStringLiteral("Журнал"), QStringLiteral(":/glyph/key"));
    tb::place(btnKey, 483, 493, 112, 29, rightBottom);
}

void TForm1::connectControls() {
    connect(btnHelp, &QPushButton::clicked, this, &TForm1::btnHelpClick);
    connect(btnLections, &QPushButton::clicked, this, &TForm1::btnLectionsClick);
    connect(btnLabs, &QPushButton::clicked, this, &TForm1::btnLabsClick);
    connect(btnTests, &QPushButton::clicked, this, &TForm1::btnTestsClick);
    connect(btnInfo, &QPushButton::clicked, this, &TForm1::btnInfoClick);
    connect(btnAbout, &QPushButton::clicked, this, &TForm1::btnAboutClick);
    connect(btnKey, &QPushButton::clicked, this, &TForm1::btnKeyClick);
    connect(WebBrowser, &tb::PageViewer::navigateComplete, this,
            &TForm1::WebBrowserNavigateComplete2);
    connect(wbTest, &tb::PageViewer::navigateComplete, this, &TForm1::WebBrowserNavigateComplete2);
}

void TForm1::createChapterArea() {
    if (dbgGlava)
        return;
    // Placed in the panel's inner design size 690 × 359 and carried to the
    // panel's present size by their anchors.
    const QRect present = pAll->geometry();
    pAll->setGeometry(present.x(), present.y(), 690 + 2, 359 + 2);

    const Qt::Alignment centre = Qt::AlignHCenter;
    const QString no = QStringLiteral("№");
    dbgGlava = makeGrid(
        pAll, "dbgGlava", tblGlava,
        {column(QStringLiteral("Nomer"), no, 33, centre),
         column(QStringLiteral("Nazvanie"), QStringLiteral("Название главы"), 597, centre)},
        true);
    tb::place(dbgGlava, 16, 16, 665, 137, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    dbgTema = makeGrid(pAll, "dbgTema", tblTema,
                       {column(QStringLiteral("Nomer"), no, 33, centre),
                        column(QStringLiteral("Nazvanie"), QStringLiteral("Тема"), 544, centre)},
                       true);
    tb::place(dbgTema, 16, 168, 665, 145, tb::AnchorAll);

    dbgZadacha = makeGrid(pAll, "dbgZadacha", tblZadacha,
                          {column(QStringLiteral("Nomer"), no, 33, centre),
                           column(QStringLiteral("Nazvanie"), QStringLiteral("Тема"), 544, centre)},
                          true);
    tb::place(dbgZadacha, 16, 168, 665, 145, tb::AnchorAll);

    dbgTest = makeGrid(
        pAll, "dbgTest", tblQuery,
        {column(QStringLiteral("Uroven"), QStringLiteral("Уровень сложности"), 128, centre, centre),
         column(QStringLiteral("Variant"), QStringLiteral("Вариант"), 503, centre, centre)},
        true);
    tb::place(dbgTest, 16, 168, 665, 145, tb::AnchorAll);

    btnGo = makeButton(pAll, "btnGo", QStringLiteral("Открыть"), QStringLiteral(":/glyph/go"));
    tb::place(btnGo, 242, 322, 215, 30, tb::AnchorLeft | tb::AnchorRight | tb::AnchorBottom);
    btnGo->setCursor(Qt::PointingHandCursor);
    btnGo->setDefault(true);
    tb::setTextColor(btnGo, kWindowText);

    btnAllTest = makeButton(pAll, "btnAllTest", QStringLiteral("Итоговый тест"),
                            QStringLiteral(":/glyph/alltest"));
    tb::place(btnAllTest, 16, 321, 145, 30, tb::AnchorLeft | tb::AnchorBottom);
    btnAllTest->setCursor(Qt::PointingHandCursor);

    btnSlovar =
        makeButton(pAll, "btnSlovar", QStringLiteral("Словарь"), QStringLiteral(":/glyph/slovar"));
    tb::place(btnSlovar, 16, 321, 145, 30, tb::AnchorLeft | tb::AnchorBottom);
    btnSlovar->setCursor(Qt::PointingHandCursor);

    connect(btnGo, &QPushButton::clicked, this, &TForm1::btnGoClick);
    connect(btnSlovar, &QPushButton::clicked, this, &TForm1::btnSlovarClick);
    connect(btnAllTest, &QPushButton::clicked, this, &TForm1::btnAllTestClick);

    pAll->setGeometry(present);
    tb::applyAnchors(pAll);
    fitChapterColumns();
    setTabOrders();
}

void TForm1::createResultsPanel() {
    if (DBGrid2)
        return;
    // The marks at the top as designed, the student's own attempts below
    // them, placed in the panel's inner design size 652 × 359 and carried to
    // the panel's present size by their anchors.
    const QRect present = pInfo->geometry();
    pInfo->setGeometry(present.x(), present.y(), 652 + 2, 359 + 2);

    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment centre = Qt::AlignHCenter;
    DBGrid2 = makeGrid(
        pInfo, "DBGrid2", tblResults,
        {column(QStringLiteral("NomerGlavy"), QStringLiteral("Номер главы"), 100, left, centre),
         column(QStringLiteral("Tur1"), QStringLiteral("1 уровень"), 100, left, centre),
         column(QStringLiteral("Tur2"), QStringLiteral("2 уровень"), 100, left, centre),
         column(QStringLiteral("Tur3"), QStringLiteral("3 уровень"), 100, left, centre),
         column(QStringLiteral("Itog"), QStringLiteral("Итог"), 100, left, centre)},
        false);
    tb::place(DBGrid2, 16, 16, 625, 97, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    lblHistory = new QLabel(QStringLiteral("Мои попытки:"), pInfo);
    lblHistory->setObjectName(QStringLiteral("lblHistory"));
    lblHistory->adjustSize();
    tb::place(lblHistory, 16, 121, lblHistory->width(), lblHistory->height());
    dbgHistory = makeGrid(
        pInfo, "dbgHistory", tblHistory,
        {column(QStringLiteral("Taken"), QStringLiteral("Дата и время"), 160, left, centre),
         column(QStringLiteral("TestText"), QStringLiteral("Тест"), 250, left),
         column(QStringLiteral("Score"), QStringLiteral("Верно"), 90, left, centre),
         column(QStringLiteral("Mark"), QStringLiteral("Оценка"), 90, left, centre)},
        false);
    tb::place(dbgHistory, 16, 137, 625, 206, tb::AnchorAll);
    pInfo->setGeometry(present);
    tb::applyAnchors(pInfo);
    setTabOrders();
}

void TForm1::FormCreate() {
    createFrame();  // first: the right-click guard, then the frame's controls
    // 1. Double-buffered painting: Qt widgets always paint through a buffer.
    // 2. The data folder (tb::dataPath), and in it
    // 3. the start page.
    btnHelpClick();
    // 4. The main browser over the content area.
    tb::place(WebBrowser, kContentLeft, kContentTop, width() - 2 * kContentLeft, kContentHeight,
              tb::AnchorAll);
    // 5. The test browser inside the test panel. Shown while hidden, the
    // empty page makes no engine view yet: the first question does.
    wbTest->showPage(QStringLiteral("about:blank"));
    tb::place(wbTest, 96, 88, 587, 263, tb::AnchorAll);
    // 6. The panels take the content area.
    for (QFrame* p : {pAdmin, pAll, pTest2, pInfo}) {
        const QRect r = WebBrowser->geometry();
        tb::place(p, r.x(), r.y(), r.width(), r.height(), tb::AnchorAll);
    }
    // The test state is created here (test area); then the frame is painted
    // (frame area).
    createTestPanel();
    PaintFrame();
    // The Tab key goes through the controls in the window's designed order,
    // panel by panel, whatever the order in which they were made.
    setTabOrders();
    // The textbook search and the page tools, put in the bottom row's place
    // of the tab order.
    createSearch();
    setTabOrders();
    createKeyboardAccess();
    // 7. Let the waiting messages through once.
    QCoreApplication::processEvents();
}

void TForm1::setTabOrders() {
    // The panels and the navigators take no focus, only their controls do.
    // It runs again when a panel's controls are made late; controls not made
    // yet are passed over.
    const auto chain = [](std::initializer_list<QWidget*> order) {
        QWidget* prev = nullptr;
        for (QWidget* w : order) {
            if (!w)
                continue;
            if (prev)
                setTabOrder(prev, w);
            prev = w;
        }
    };
    // As the controls stand on screen: the window buttons, the sections,
    // whichever panel covers the content area (only a shown one is reached),
    // the page, the bottom row from left to right.
    chain({btnMinimize, btnMaximize, btnClose, btnLections, btnLabs, btnTests,
           // the chapter area
           dbgGlava, dbgTema, dbgZadacha, dbgTest, btnGo, btnAllTest, btnSlovar,
           // the test panel
           lbTestVopr, rbA, rbB, rbC, rbD, rbE});
    // The test page follows the last of them made so far.
    QWidget* beforeTestPage = btnTests;
    for (QWidget* w :
         std::initializer_list<QWidget*>{dbgGlava, dbgTema, dbgZadacha, dbgTest, btnGo, btnAllTest,
                                         btnSlovar, lbTestVopr, rbA, rbB, rbC, rbD, rbE})
        if (w)
            beforeTestPage = w;
    QWidget* last = tb::chainWithFocusProxies(beforeTestPage, wbTest);
    for (QWidget* w :
         {static_cast<QWidget*>(btnTestEnd),
          // the results panel
          static_cast<QWidget*>(DBGrid2), static_cast<QWidget*>(dbgHistory),
          // the journal
          static_cast<QWidget*>(dbgAdmin1), static_cast<QWidget*>(DBGrid3),
          static_cast<QWidget*>(btnAdminExport), static_cast<QWidget*>(btnAdminPassChange),
          static_cast<QWidget*>(btnAdminClose)}) {
        if (!w)
            continue;
        setTabOrder(last, w);
        last = w;
    }
    chain({tb::chainWithFocusProxies(last, WebBrowser), btnHelp, btnInfo, edSearch, btnKey,
           btnAbout, btnMinimize});
}

bool TForm1::focusNextPrevChild(bool next) {
    // The web engine makes a page's surface anew now and then and puts it at
    // the end of the window's tab chain, where Tab would reach it out of
    // its place: the order is laid again before each move.
    setTabOrders();
    return QWidget::focusNextPrevChild(next);
}

// ------------------------------------------------------------ sign-in

SignInData TForm1::signInData() {
    return {*ADOConnection1, *tblUsers, *tblResults, *SignInLogic};
}

void TForm1::setEarlyOpen(std::unique_ptr<tb::EarlyOpen> early) {
    ADOConnection1->setEarlyOpen(std::move(early));
}

int TForm1::showSignInDialog() {
    return execDialog ? execDialog(*Form2) : Form2->exec();
}

bool TForm1::UserExists(const QString& name) {
    return SignInLogic->UserExists(name);
}

void TForm1::setIgnoresInput(bool on) {
    if (on && !InputGuard) {
        InputGuard = new InputGuardFilter(this, this);
        qApp->installEventFilter(InputGuard);
    } else if (!on && InputGuard) {
        qApp->removeEventFilter(InputGuard);
        delete InputGuard;
        InputGuard = nullptr;
    }
}

void TForm1::SignIn() {
    // 1. The window stands behind the dialog and ignores input. It is not
    // disabled as a widget: Qt would then paint the frame, its pictures and
    // every button greyed out, where the window is meant to look as it does
    // in use, only not to answer.
    setIgnoresInput(true);
    btnInfo->setEnabled(false);
    show();

    while (Form2) {
        // 2. Ask; anything but OK makes a guest.
        Form2->setTag(0);
        if (showSignInDialog() != QDialog::Accepted)
            break;
        const QString name = Form2->typedName();
        // The password is taken as typed: a blank before or after it counts.
        const QString typed = Form2->typedPassword();
        QString message;
        switch (SignInLogic->signIn(name, typed, &message)) {
            case reader::SignInRules::Outcome::Registered:
                // 3. A new name has registered.
                btnHelpClick();
                break;
            case reader::SignInRules::Outcome::SignedIn:
                break;
            case reader::SignInRules::Outcome::WrongPassword:
                // 4. A wrong password brings the dialog back, the fields as
                // typed.
                Form2->showWrongPassword(true);
                continue;
            case reader::SignInRules::Outcome::Failed:
                // The registration could not be stored, or the password
                // could not be checked: the dialog comes back after the
                // reason.
                tb::Dialogs::message(this, message);
                continue;
        }
        // 5. Signed in.
        Form2->showWrongPassword(false);
        btnInfo->setEnabled(true);
        Form2->setTag(1);
        break;
    }

    // 6. The chapter views; open ones stay as they are. On a server their
    // selects go in one request.
    if (tb::Dataset* failed = tb::Dataset::openTogether({tblGlava, tblTema, tblZadacha}))
        tb::Dialogs::message(this, failed->error());
    setIgnoresInput(false);
}

void TForm1::FormClose() {
    if (!Form2)
        return;
    if (Form2->isVisible())
        Form2->reject();
    Form2->close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing drops a running test's answers: asked first, as finishing a
    // test is. No keeps the test as it is.
    if (testRunning() &&
        !tb::Dialogs::confirm(this, QStringLiteral("Тест не закончен, ответы не будут сохранены. "
                                                   "Закрыть учебник?"))) {
        event->ignore();
        return;
    }
    // A mark or a name the teacher is still editing in the journal, typed
    // text in an open cell included, is stored as the journal's Close button
    // stores it, not dropped with the window. When it cannot be stored the
    // window stays open with the reason shown: the edit can then be mended,
    // or cancelled with the navigator.
    CommitJournalCells();
    if (((journalUsers()->isOpen() && journalUsers()->isEditing()) ||
         (journalResults()->isOpen() && journalResults()->isEditing())) &&
        !StoreJournalRows()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

// ------------------------------------------------------------ main window

void TForm1::keyPressEvent(QKeyEvent* event) {
    // btnGo is the window's default button: an Enter that no control takes
    // presses it while it can be reached.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && btnGo &&
        btnGo->isVisible() && btnGo->isEnabled()) {
        btnGo->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize() {
    // Hidden panels learn their new size only when they are shown; the grids
    // are measured now.
    tb::applyAnchors(this);
    if (edSearch)
        placeSearchEntry();
    fitChapterColumns();
}

void TForm1::fitChapterColumns() {
    if (!dbgGlava)
        return;
    for (tb::DbGrid* g : {dbgGlava, dbgTema, dbgZadacha, dbgTest}) {
        if (g->columnCount() >= 2)
            g->setColumnWidth(1, g->width() - g->columnWidth(0) - 33);
    }
}

void TForm1::WebBrowserNavigateComplete2(tb::PageViewer* /*viewer*/) {
    // Whichever browser finished, the caption shows the main browser's page.
    lblCaption->setText(WebBrowser->documentTitle());
    // While a test runs the keyboard stays on the test panel: the main
    // browser lies hidden beneath it, and the arrow keys belong to the
    // question list.
    if (!testRunning())
        WebBrowser->focusDocument();
}

void TForm1::btnHelpClick() {
    lblCaption->clear();
    WebBrowser->showPage(tb::helpPagePath(ProgramFolder));
    pAll->hide();
    pInfo->hide();
}

// ------------------------------------------------------------ sections and pages

void TForm1::showSection(const QString& caption, tb::DbGrid* grid) {
    lblCaption->setText(caption);
    pInfo->hide();
    pAll->show();
    pAll->raise();
    dbgTema->setVisible(grid == dbgTema);
    dbgZadacha->setVisible(grid == dbgZadacha);
    dbgTest->setVisible(grid == dbgTest);
    btnAllTest->setVisible(grid == dbgTest);
    btnSlovar->setVisible(grid != dbgTest);
}

void TForm1::btnLectionsClick() {
    createChapterArea();
    showSection(QStringLiteral("Теория"), dbgTema);
}

void TForm1::btnLabsClick() {
    createChapterArea();
    showSection(QStringLiteral("Задачи"), dbgZadacha);
}

void TForm1::btnTestsClick() {
    createChapterArea();
    showSection(QStringLiteral("Тесты"), dbgTest);
}

void TForm1::btnGoClick() {
    createChapterArea();
    // The section is read from which lower grid is shown (isHidden: the
    // window itself may not be on screen yet).
    if (!dbgTest->isHidden()) {
        // Test branch: assembling and starting the chapter test belongs to
        // the test area (mainwindow_tests.cpp).
        StartChapterTest();
        return;
    }
    QString reference;
    if (!dbgTema->isHidden())
        reference = tblTema->fieldText(QStringLiteral("File"));
    if (!dbgZadacha->isHidden())
        reference = tblZadacha->fieldText(QStringLiteral("File"));
    // A reference that leads out of the program folder (a "..", a link to
    // elsewhere) shows nothing, as a missing page does.
    const QString path = tb::resolvePage(ProgramFolder, reference);
    const QFileInfo file(path);
    if (!reference.isEmpty() && file.exists() && !file.isDir() &&
        tb::checkPagePath(ProgramFolder, path) == tb::PageRefusal::None)
        WebBrowser->showPage(path);
    else
        WebBrowser->showPage(QStringLiteral("about:blank"));
    pAll->hide();
}

void TForm1::btnSlovarClick() {
    WebBrowser->showPage(tb::dictionaryPagePath(ProgramFolder));
    pAll->hide();
}

void TForm1::btnInfoClick() {
    // Marks that could not be read again when the student changed (the file
    // locked by another program) are read now, or the panel says why not.
    bool marksRead = true;
    if (tblResults->isOpen() && tblResults->isStale() && !tblResults->refresh()) {
        marksRead = false;
        tb::Dialogs::message(
            this,
            QStringLiteral("Оценки не удалось прочитать заново: %1").arg(tblResults->error()));
    }
    lblCaption->setText(QStringLiteral("Результаты тестирований"));
    // A database without the attempt log keeps no attempts: the panel shows
    // the marks alone. The attempts fail for the same reason as the marks:
    // one message says it.
    const bool attemptLog = tb::hasAttemptLog(*ADOConnection1);
    if (!attemptLog)
        tblHistory->close();
    else if (!refreshHistory() && marksRead)
        tb::Dialogs::message(
            this, QStringLiteral("Попытки не удалось прочитать: %1").arg(tblHistory->error()));
    createResultsPanel();
    lblHistory->setVisible(attemptLog);
    dbgHistory->setVisible(attemptLog);
    pInfo->show();
    pInfo->raise();
}

bool TForm1::refreshHistory() {
    tblHistory->close();
    tblHistory->setQuery(tb::studentHistoryQuery());
    tblHistory->clearParams();
    // A guest, or no student at all, has no attempts: the parameter matches
    // no row.
    tblHistory->setParam(
        1, Form2 && Form2->Tag() == 1 ? tblUsers->fieldText(QStringLiteral("id")) : QString());
    return tblHistory->open();
}

void TForm1::btnAboutClick() {
    if (!Form3)
        return;
    if (execDialog)
        execDialog(*Form3);
    else
        Form3->exec();
}

// ------------------------------------------------------------ program start

ReaderProgram::ReaderProgram() = default;

ReaderProgram::~ReaderProgram() {
    Form3.reset();
    Form2.reset();
    Form1.reset();
}

ReaderProgram::Outcome ReaderProgram::Start(const QString& programFolder) {
    // 1. The product title: the caption of every message box. Not Qt's
    // display name: Qt would add that to the caption of every other window
    // ("Ввод пароля — ..."). The task bar shows the main window's own title.
    tb::Dialogs::setApplicationTitle(QStringLiteral("Сельвара"));
    // Qt's shared caches (fonts above all) are filled on a worker thread
    // while the main window starts the web engine (step 2). With two cores
    // the second one is idle then: the work (about 15 ms) is done before the
    // engine's helper processes start and take both cores, and the file's
    // key is mostly remembered (the early open below is short). With one
    // core the thread would only take the main thread's time.
    if (QThread::idealThreadCount() > 1)
        WarmUp = std::make_unique<tb::StartWarmUp>(tb::designFontFamilies());
    // The database is opened and keyed on a worker thread meanwhile: the
    // key derivation takes about as long as building the window, and the
    // preparation (step 3) takes the opened file over. The preparation's
    // checks and messages are the same either way.
    // A school's server is not opened ahead: only a file has a key to derive.
    std::unique_ptr<tb::EarlyOpen> early;
    const tb::DatabaseSettings settings = tb::databaseSettings(
        tb::stripTrailingSeparator(programFolder), QStringLiteral("Tivalo.ini"));
    const tb::TextbookPlace place =
        tb::placeFromSettings(settings, TForm2::databaseFile(programFolder));
    if (settings.error.isEmpty() && !place.server && QFileInfo(place.file).isFile())
        early = std::make_unique<tb::EarlyOpen>(place.file, place.password);
    // 2. The main window; its creation step runs now.
    Form1 = std::make_unique<TForm1>(programFolder);
    Form1->setEarlyOpen(std::move(early));
    WarmUp.reset();
    if (onMainWindow)
        onMainWindow(*Form1);
    // 3. The sign-in dialog; its preparation runs now. Without its database
    // the reader cannot work: nothing else of the start happens.
    Form2 = std::make_unique<TForm2>(Form1->signInData(), programFolder);
    if (Form2->failed())
        return Outcome::Failed;
    Form1->setSignInDialog(Form2.get());
    // 4. The about box.
    Form3 = std::make_unique<TForm3>();
    Form3->setCourseInFile(!place.server);
    Form1->setAboutBox(Form3.get());
    // 5. The sign-in; it shows the main window.
    Form1->SignIn();
    return Form1->isVisible() ? Outcome::Run : Outcome::Closed;
}
