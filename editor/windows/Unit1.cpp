#include "editor/windows/Unit1.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTabWidget>
#include <QToolButton>

#include "common/classroom/classroom.h"
#include "common/course/adminpassword.h"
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
#include "common/widgets/dbnavigator.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"
#include "editor/logic/passwordchange.h"

namespace {

const QString kTitle = QStringLiteral("Заполнение базы данных");
const QString kPasswordCaption = QStringLiteral("Ввод пароля");

// The tab sheets sit 4 pixels inside the page control's left, right and
// bottom edges and 24 pixels below its top, 748×453 at the design size. The
// placements of the tab contents and of the preview are worked out from that,
// so the sheets keep it whatever the style would choose.
class PageControlStyle : public QProxyStyle {
public:
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_TabWidgetTabContents)
            return option->rect.adjusted(4, 24, -4, -4);
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// A grid column; width 64 is the grid's default.
tb::DbColumn column(const QString& field, const QString& title, int width = 64,
                    const QStringList& pickList = {}) {
    tb::DbColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.pickList = pickList;
    return c;
}

}  // namespace

TForm1::TForm1(const QString& programFolder, QWidget* parent)
    : QWidget(parent),
      programFolder_(tb::stripTrailingSeparator(programFolder)),
      dbSettings_(tb::databaseSettings(programFolder_, QStringLiteral("Morvek.ini"))) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle);
    setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11));
    resize(772, 542);
    // At a large scale the designed size may not fit the screen.
    tb::keepOnScreen(this);

    createData();
    createFileRow();
    createTabs();
    createChapterArea();
    WebBrowser = new tb::PageViewer(programFolder_, this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    tb::place(WebBrowser, 17, 368, 129, 85);
    lblPageRefused = new QLabel(this);
    lblPageRefused->setObjectName(QStringLiteral("lblPageRefused"));
    tb::setTextColor(lblPageRefused, QColor(0xFF, 0x00, 0x00));
    lblPageRefused->hide();
    setTabOrders();

    connect(ADOConnection.get(), &tb::Connection::afterConnect, this,
            &TForm1::ADOConnectionAfterConnect);
    connect(ADOConnection.get(), &tb::Connection::executeComplete, this,
            &TForm1::ADOConnectionExecuteComplete);
    connect(ADOConnection.get(), &tb::Connection::closed, this,
            &TForm1::ADOConnectionExecuteComplete);
    connect(ADOConnection.get(), &tb::Connection::closed, this, &TForm1::clearPreview);
    connect(btnMDBLoad, &QPushButton::clicked, this, &TForm1::btnMDBLoadClick);
    connect(btnPass, &QToolButton::clicked, this, &TForm1::btnPassClick);
    connect(btnGetTeorFile, &QPushButton::clicked, this, &TForm1::btnGetTeorFileClick);
    connect(btnGetZadachaFile, &QPushButton::clicked, this, &TForm1::btnGetZadachaFileClick);
    connect(pcMain, &QTabWidget::currentChanged, this, &TForm1::pcMainChange);
    connect(dbgTest2, &QAbstractItemView::clicked, this, &TForm1::dbgTest2CellClick);
    connect(btnImportQuestions, &QPushButton::clicked, this, &TForm1::btnImportQuestionsClick);
    connect(btnQuestionPage, &QPushButton::clicked, this, &TForm1::btnQuestionPageClick);
    connect(btnCopyQuestion, &QPushButton::clicked, this, &TForm1::btnCopyQuestionClick);
    connect(btnCheck, &QPushButton::clicked, this, &TForm1::btnCheckClick);

    // Centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
    tb::letFocusedButtonsTakeEnter(this);
}

TForm1::~TForm1() {
    // Nothing is stored on exit beyond what was posted. The connection, and
    // with it its views, goes with its member, before the window's controls.
    ADOConnection->disconnect(this);
    ADOConnection->close();
}

void TForm1::createData() {
    ADOConnection = std::make_unique<tb::Connection>();
    ADOConnection->setObjectName(QStringLiteral("ADOConnection"));

    auto makeTable = [this](const QString& name, const QString& table) {
        // The connection owns its views: it is their parent.
        auto* ds = new tb::Dataset(ADOConnection.get(), ADOConnection.get());
        ds->setObjectName(name);
        ds->setTable(table);
        return ds;
    };
    tblAdm = makeTable(QStringLiteral("tblAdm"), QStringLiteral("Adm"));
    tblGlava = makeTable(QStringLiteral("tblGlava"), QStringLiteral("Glava"));
    tblTema = makeTable(QStringLiteral("tblTema"), QStringLiteral("Tema"));
    tblZadacha = makeTable(QStringLiteral("tblZadacha"), QStringLiteral("Zadacha"));
    tblTest = makeTable(QStringLiteral("tblTest"), QStringLiteral("Test"));
    for (tb::Dataset* detail : {tblTema, tblZadacha, tblTest}) {
        detail->setMaster(tblGlava, QStringLiteral("Nomer"), QStringLiteral("NomerGlavy"));
        detail->setOrderFields(QStringLiteral("NomerGlavy"));
    }

    tblGlava->afterInsert = [this](tb::Dataset& ds) { tblGlavaAfterInsert(ds); };
    tblTema->afterInsert = [this](tb::Dataset& ds) { tblTemaAfterInsert(ds); };
    tblTema->beforePost = [this](tb::Dataset& ds) { return tblTemaBeforePost(ds); };
    tblTema->afterScroll = [this](tb::Dataset& ds) { tblTemaAfterScroll(ds); };
    tblZadacha->afterInsert = [this](tb::Dataset& ds) { tblZadachaAfterInsert(ds); };
    tblZadacha->beforePost = [this](tb::Dataset& ds) { return tblZadachaBeforePost(ds); };
    tblZadacha->afterScroll = [this](tb::Dataset& ds) { tblZadachaAfterScroll(ds); };
    tblTest->newRecord = [this](tb::Dataset& ds) { tblTestNewRecord(ds); };
    tblTest->afterScroll = [this](tb::Dataset& ds) { tblTestAfterScroll(ds); };
    tblTest->afterPost = [this](tb::Dataset& ds) { tblTestAfterScroll(ds); };
    tblTest->beforePost = [this](tb::Dataset& ds) { return tblTestBeforePost(ds); };

    OpenDialog.filter = QStringLiteral("Microsoft data base (*.mdb)|*.mdb");
    OpenDialog.defaultName = QStringLiteral("Tivalo.mdb");
    OpenDialog.defaultSuffix = QStringLiteral("mdb");
    OpenDialog.fileMustExist = true;
    OpenDialog.folderMustExist = true;

    // A page that is not written yet may be named; its folder must exist.
    OpenFileDialog.filter = QStringLiteral("Интернет страницы|*.htm;*html");
    OpenFileDialog.defaultSuffix = QStringLiteral("htm");
    OpenFileDialog.fileMustExist = false;
    OpenFileDialog.folderMustExist = true;
}

void TForm1::createFileRow() {
    lblBDFile = new QLabel(QStringLiteral("Файл базы данных:"), this);
    lblBDFile->setObjectName(QStringLiteral("lblBDFile"));
    lblBDFile->adjustSize();
    tb::place(lblBDFile, 8, 8, lblBDFile->width(), 13);

    edMDBFile = new QLineEdit(this);
    edMDBFile->setObjectName(QStringLiteral("edMDBFile"));
    edMDBFile->setReadOnly(true);
    lblBDFile->setBuddy(edMDBFile);
    tb::place(edMDBFile, 8, 24, 537, 21, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    btnMDBLoad = new QPushButton(QStringLiteral("Открыть..."), this);
    btnMDBLoad->setObjectName(QStringLiteral("btnMDBLoad"));
    tb::place(btnMDBLoad, 558, 18, 91, 33, tb::AnchorTop | tb::AnchorRight);

    btnPass = new QToolButton(this);
    btnPass->setObjectName(QStringLiteral("btnPass"));
    btnPass->setText(QStringLiteral("Сменить пароль"));
    btnPass->setToolTip(QStringLiteral("Изменить пароль на администрирование"));
    btnPass->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reached by Tab; a click leaves the focus where it is.
    btnPass->setFocusPolicy(Qt::TabFocus);
    btnPass->setEnabled(false);
    tb::place(btnPass, 664, 18, 100, 33, tb::AnchorTop | tb::AnchorRight);
}

void TForm1::createTabs() {
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    auto* style = new PageControlStyle;
    style->setParent(pcMain);
    pcMain->setStyle(style);
    tb::place(pcMain, 8, 56, 756, 481, tb::AnchorAll);

    tsGlava = new QWidget;
    tsGlava->setObjectName(QStringLiteral("tsGlava"));
    tsLab = new QWidget;
    tsLab->setObjectName(QStringLiteral("tsLab"));
    tsTest = new QWidget;
    tsTest->setObjectName(QStringLiteral("tsTest"));
    pcMain->addTab(tsGlava, QStringLiteral("Теория"));
    pcMain->addTab(tsLab, QStringLiteral("Задачи"));
    pcMain->addTab(tsTest, QStringLiteral("Тесты"));
    pcMain->setCurrentIndex(0);
    // The sheets have their designed size from the start, so that their
    // contents are placed (and anchored) against it before the window shows.
    for (QWidget* sheet : {tsGlava, tsLab, tsTest})
        sheet->setGeometry(0, 0, 748, 453);

    createContentTab(tsGlava, tblTema, &dbnTema, QStringLiteral("dbnTema"), &btnGetTeorFile,
                     QStringLiteral("btnGetTeorFile"), &dbgTema, QStringLiteral("dbgTema"));
    dbgTema->setColumns({
        column(QStringLiteral("Nomer"), QStringLiteral("Номер темы")),
        column(QStringLiteral("Nazvanie"), QStringLiteral("Тема"), 330),
        column(QStringLiteral("File"), QStringLiteral("Относительный путь к файлу"), 306),
    });

    createContentTab(tsLab, tblZadacha, &dbnZadacha, QStringLiteral("dbnZadacha"),
                     &btnGetZadachaFile, QStringLiteral("btnGetZadachaFile"), &DBGrid1,
                     QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({
        column(QStringLiteral("Nomer"), QStringLiteral("Номер задач"), 71),
        column(QStringLiteral("Nazvanie"), QStringLiteral("Тема"), 330),
        column(QStringLiteral("File"), QStringLiteral("Относительный путь к файлу"), 306),
    });

    createTestTab();
    pcMain->setEnabled(false);
}

// The navigators of all four lists: Insert, Delete, Edit, Post, Cancel.
static tb::DbNavigator* makeNavigator(QWidget* parent, tb::Dataset* dataset, const QString& name) {
    auto* navigator = new tb::DbNavigator(parent);
    navigator->setObjectName(name);
    navigator->setButtons({tb::DbNavigator::Insert, tb::DbNavigator::Delete, tb::DbNavigator::Edit,
                           tb::DbNavigator::Post, tb::DbNavigator::Cancel});
    navigator->setDataset(dataset);
    return navigator;
}

// The grids of chapters, topics and problems: in-place editing, titles, row
// indicator and lines, delete asks first, fixed column widths.
static void setUpContentGrid(tb::DbGrid* grid) {
    grid->setRowIndicator(true);
    grid->setLines(true);
    grid->setConfirmDelete(true);
    grid->setColumnsResizable(false);
}

void TForm1::createContentTab(QWidget* sheet, tb::Dataset* dataset, tb::DbNavigator** navigator,
                              const QString& navigatorName, QPushButton** fileButton,
                              const QString& fileButtonName, tb::DbGrid** grid,
                              const QString& gridName) {
    *navigator = makeNavigator(sheet, dataset, navigatorName);
    tb::place(*navigator, 4, 132, 225, 25);

    *fileButton = new QPushButton(QStringLiteral("Указать файл ..."), sheet);
    (*fileButton)->setObjectName(fileButtonName);
    tb::place(*fileButton, 256, 132, 199, 25);

    *grid = new tb::DbGrid(sheet);
    (*grid)->setObjectName(gridName);
    (*grid)->setAccessibleName(sheet == tsGlava ? QStringLiteral("Темы главы")
                                                : QStringLiteral("Задачи главы"));
    (*grid)->setDataset(dataset);
    setUpContentGrid(*grid);
    tb::place(*grid, 4, 160, 740, 121, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);
}

void TForm1::createTestTab() {
    dbnTest = makeNavigator(tsTest, tblTest, QStringLiteral("dbnTest"));
    tb::place(dbnTest, 4, 132, 225, 25);

    lblTestVoprList = new QLabel(QStringLiteral("Вопросы:"), tsTest);
    lblTestVoprList->setObjectName(QStringLiteral("lblTestVoprList"));
    lblTestVoprList->adjustSize();
    tb::place(lblTestVoprList, 4, 164, lblTestVoprList->width(), 13);

    lblTestVopr = new QLabel(QStringLiteral("Текст вопроса:"), tsTest);
    lblTestVopr->setObjectName(QStringLiteral("lblTestVopr"));
    lblTestVopr->adjustSize();
    tb::place(lblTestVopr, 232, 164, lblTestVopr->width(), 13);

    dbgTest2 = new tb::DbGrid(tsTest);
    dbgTest2->setObjectName(QStringLiteral("dbgTest2"));
    dbgTest2->setAccessibleName(QStringLiteral("Вопросы теста"));
    lblTestVoprList->setBuddy(dbgTest2);
    dbgTest2->setDataset(tblTest);
    dbgTest2->setRowIndicator(true);
    dbgTest2->setLines(true);
    dbgTest2->setConfirmDelete(true);
    dbgTest2->setColumnsResizable(true);
    const QStringList oneToThree = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    QStringList numbers;
    for (int i = 1; i <= 20; ++i)
        numbers << QString::number(i);
    // Nomer shows all twenty numbers at once.
    tb::DbColumn nomer = column(QStringLiteral("Nomer"), QStringLiteral("№"), 33, numbers);
    nomer.dropDownRows = 20;
    const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                 QStringLiteral("D"), QStringLiteral("E")};
    dbgTest2->setColumns({
        column(QStringLiteral("Uroven"), QStringLiteral("Уровень"), 49, oneToThree),
        column(QStringLiteral("Variant"), QStringLiteral("Вариант"), 49, oneToThree),
        nomer,
        column(QStringLiteral("Otvet"), QStringLiteral("Ответ"), 51, letters),
    });
    tb::place(dbgTest2, 4, 180, 221, 269, tb::AnchorLeft | tb::AnchorTop | tb::AnchorBottom);

    lblFile = new QLabel(tsTest);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    tb::place(lblFile, 232, 436, 0, 13, tb::AnchorLeft | tb::AnchorBottom);

    // Beside the navigator, where the other tabs have their page chooser.
    auto makeButton = [this](const QString& text, const QString& name, const QString& hint, int x,
                             int width) {
        auto* b = new QPushButton(text, tsTest);
        b->setObjectName(name);
        b->setToolTip(hint);
        tb::place(b, x, 132, width, 25);
        return b;
    };
    btnImportQuestions = makeButton(
        QStringLiteral("Импорт вопросов..."), QStringLiteral("btnImportQuestions"),
        QStringLiteral("Добавить в главу вопросы из файла в формате Aiken или GIFT"), 236, 120);
    btnQuestionPage = makeButton(
        QStringLiteral("Страница вопроса..."), QStringLiteral("btnQuestionPage"),
        QStringLiteral("Записать страницу текущего вопроса по его тексту и вариантам"), 360, 120);
    btnCopyQuestion = makeButton(
        QStringLiteral("Копия вопроса"), QStringLiteral("btnCopyQuestion"),
        QStringLiteral("Добавить копию текущего вопроса и его страницы под следующим номером"), 484,
        110);
    createStatsButton();
}

void TForm1::createChapterArea() {
    dbnGlava = makeNavigator(this, tblGlava, QStringLiteral("dbnGlava"));
    tb::place(dbnGlava, 16, 84, 225, 25);

    dbgGlava = new tb::DbGrid(this);
    dbgGlava->setObjectName(QStringLiteral("dbgGlava"));
    dbgGlava->setAccessibleName(QStringLiteral("Главы"));
    dbgGlava->setDataset(tblGlava);
    setUpContentGrid(dbgGlava);
    dbgGlava->setColumns({
        column(QStringLiteral("Nomer"), QStringLiteral("№"), 33),
        column(QStringLiteral("Nazvanie"), QStringLiteral("Название главы"), 671),
    });
    tb::place(dbgGlava, 16, 112, 740, 97, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    // Over the tab area, at the right end of the row that holds each tab's
    // navigator, so that it is at hand on every tab.
    btnCheck = new QPushButton(QStringLiteral("Проверка учебника"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnCheck->setToolTip(QStringLiteral("Найти недостающие страницы, неверные ответы и номера"));
    btnCheck->setEnabled(false);
    tb::place(btnCheck, 612, 212, 144, 25, tb::AnchorTop | tb::AnchorRight);
    createPageButton();
}

void TForm1::setTabOrders() {
    // As the controls stand on screen: the file row, the chapters (over the
    // tabs), the tabs with their sheets, the preview. Tab leaves every grid.
    QWidget* const order[] = {edMDBFile,       btnMDBLoad,      btnPass,
                              dbnGlava,        dbgGlava,        btnCheck,
                              pcMain,          dbnTema,         btnGetTeorFile,
                              dbgTema,         dbnZadacha,      btnGetZadachaFile,
                              DBGrid1,         dbnTest,         btnImportQuestions,
                              btnQuestionPage, btnCopyQuestion, btnStats,
                              dbgTest2};
    QWidget* prev = nullptr;
    for (QWidget* w : order) {
        if (!w)
            continue;
        if (prev)
            setTabOrder(prev, w);
        prev = w;
    }
    tb::chainWithFocusProxies(prev, WebBrowser);
}

// All sheets have one size, but Qt lays out only the one that is shown: that
// is the one to measure.
int TForm1::sheetWidth() const {
    return pcMain->currentWidget()->width();
}

// ------------------------------------------------------------ start-up

void TForm1::FormCreate() {
    // The preview spans the width of a tab sheet and reaches down to 15
    // pixels above the window's bottom; it follows the window until a
    // preview places it anew.
    tb::place(WebBrowser, WebBrowser->x(), WebBrowser->y(), sheetWidth() - 10,
              height() - WebBrowser->y() - 15, tb::AnchorAll);
}

// ------------------------------------------------------------ opening

void TForm1::btnMDBLoadClick() {
    if (dbSettings_.server || !dbSettings_.error.isEmpty()) {
        if (StorePendingRows())
            openServer();
        return;
    }
    OpenDialog.initialFolder = QDir::currentPath();
    const QString chosen = tb::Dialogs::openFile(this, QStringLiteral("Открыть"), OpenDialog);
    if (chosen.isEmpty() || !StorePendingRows())
        return;
    edMDBFile->setText(QDir::toNativeSeparators(chosen));

    // Any failure from here on leaves the editor disconnected, silently: a
    // file that is no textbook database (or has another key) is simply not
    // opened. A refused administration password has told the user already.
    QString error;
    if (tb::openTextbook(*ADOConnection, tb::placeFromSettings(dbSettings_, edMDBFile->text()),
                         &error) != tb::OpenOutcome::Opened)
        return;
    openTables(false);
}

void TForm1::openServer() {
    // The school's server takes the place of the file dialog. Its refusals
    // (unreachable, password, no textbook there) are said, since the
    // teacher can do something about them; the editor stays disconnected.
    ADOConnection->close();
    if (!dbSettings_.error.isEmpty()) {
        tb::Dialogs::message(this, dbSettings_.error);
        return;
    }
    const tb::TextbookPlace place = tb::placeFromSettings(dbSettings_, QString());
    tb::pointAt(*ADOConnection, place);
    edMDBFile->setText(ADOConnection->databasePath());
    QString error;
    if (tb::openTextbook(*ADOConnection, place, &error) != tb::OpenOutcome::Opened) {
        // A refused administration password has told the user already.
        if (!error.isEmpty())
            tb::Dialogs::message(this, error);
        return;
    }
    if (classroom_ && !openAsTeacher())
        return;
    openTables(true);
}

bool TForm1::openAsTeacher() {
    const tb::ServerAddress pc = ADOConnection->serverAddress();
    ADOConnection->close();
    const QString entry = tb::trimControl(tb::Dialogs::password(
        this, kPasswordCaption, QStringLiteral("Пароль на администрирование:")));
    bool wrong = false;
    QString error;
    if (!tb::classroom::openAsTeacher(*ADOConnection, pc, entry, &wrong, &error)) {
        ADOConnection->close();
        tb::Dialogs::message(
            this, wrong ? QStringLiteral("Неправильный пароль для администрирования!") : error);
        return false;
    }
    edMDBFile->setText(ADOConnection->databasePath());
    return true;
}

void TForm1::openTables(bool sayWhy) {
    offerAttemptLog();
    // On a server the four selects go in one request.
    if (tb::Dataset* failed = tb::Dataset::openTogether({tblGlava, tblTema, tblZadacha, tblTest})) {
        const QString error = failed->error();
        ADOConnection->close();
        if (sayWhy)
            tb::Dialogs::message(this, error);
        return;
    }
    pcMainChange();
}

QString TForm1::attemptLogQuestion() {
    return QStringLiteral(
        "В учебнике нет журнала попыток: тесты сдаются и оценки ставятся, но попытки учеников "
        "не сохраняются.\nДобавить в учебник журнал попыток?");
}

void TForm1::offerAttemptLog() {
    // Opening changes no table; the log is added only by the teacher's
    // choice, and only once the administration password has been accepted.
    if (tb::hasAttemptLog(*ADOConnection) || !tb::Dialogs::confirm(this, attemptLogQuestion()))
        return;
    QString error;
    if (!tb::upgradeSchema(*ADOConnection, &error))
        tb::Dialogs::message(this, error);
}

bool TForm1::StorePendingRows() {
    for (tb::DbGrid* grid : findChildren<tb::DbGrid*>())
        grid->commitEditor();
    // The questions, topics and problems before their chapter: storing a
    // chapter can reload the lists under it.
    for (tb::Dataset* ds : {tblTest, tblZadacha, tblTema, tblGlava}) {
        if (!ds->isOpen() || !ds->isEditing() || ds->checkBrowseMode())
            continue;
        // A refusing before-post rule has said why already; one that dropped
        // the row has left nothing to keep.
        if (!ds->error().isEmpty())
            tb::Dialogs::message(this, ds->error());
        if (ds->isEditing())
            return false;
    }
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window stays open when a page window keeps text the teacher does
    // not let go, or when a row cannot be stored: it can then be mended, or
    // cancelled with its navigator.
    if (!closePageWindows() || !StorePendingRows()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::ADOConnectionAfterConnect() {
    // A classroom's server checks the administration password itself, as
    // the teacher login's password (openAsTeacher); its Adm holds no secret.
    QString classroomError;
    if (!tb::classroom::isClassroom(*ADOConnection, &classroom_, &classroomError)) {
        tb::Dialogs::message(this, classroomError);
        ADOConnection->close();
        return;
    }
    if (classroom_)
        return;
    // A file without the administration table's field cannot be used: it
    // counts as a file that does not open.
    if (!tblAdm->open() || !tblAdm->hasField(QStringLiteral("admpass"))) {
        tblAdm->close();
        ADOConnection->close();
        return;
    }
    const QString entry = tb::trimControl(tb::Dialogs::password(
        this, kPasswordCaption, QStringLiteral("Пароль на администрирование:")));
    QString error;
    if (!tb::checkAdminPassword(*tblAdm, entry, &error)) {
        // A password that could not be checked is not called wrong.
        tb::Dialogs::message(
            this,
            error.isEmpty() ? QStringLiteral("Неправильный пароль для администрирования!") : error);
        ADOConnection->close();
    }
    tblAdm->close();
}

void TForm1::clearPreview() {
    // Whatever was previewed belonged to the file just closed; after a
    // refused or failed opening it would stand there as if it were the new
    // file's.
    WebBrowser->showPage(QStringLiteral("about:blank"));
    lblFile->clear();
    lblPageRefused->hide();
}

void TForm1::ADOConnectionExecuteComplete() {
    const bool open = ADOConnection->isOpen();
    pcMain->setEnabled(open);
    btnPass->setEnabled(open);
    btnCheck->setEnabled(open);
}

void TForm1::btnPassClick() {
    if (!ADOConnection->isOpen())
        return;
    // Both prompts again, without limit, until the entries agree.
    for (;;) {
        const QString first =
            tb::Dialogs::password(this, kPasswordCaption,
                                  QStringLiteral("Установите новый пароль на администрирование:"));
        const QString second =
            tb::Dialogs::password(this, kPasswordCaption, QStringLiteral("Повторите ввод пароля:"));
        const editor::PasswordChangeOutcome out =
            classroom_ ? editor::PasswordChange::applyToTeacher(*ADOConnection, first, second)
                       : editor::PasswordChange::apply(*tblAdm, first, second);
        if (!out.message.isEmpty())
            tb::Dialogs::message(this, out.message);
        if (out.step != editor::PasswordChangeOutcome::Step::AskAgain)
            return;
    }
}
