// The main window's administration journal: the students and their marks,
// editable in grids, behind the administration password, and the change of
// that password.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>

#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/results/resultsexport.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dbnavigator.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/style.h"
#include "reader/logic/journalpassword.h"
#include "reader/logic/signin.h"
#include "reader/windows/accessiblenames.h"
#include "reader/windows/mainwindow.h"
#include "reader/windows/signindialog.h"

namespace {

// Inner size of the journal panel as designed; the panel gets the content
// area at creation and its controls follow their anchors from this size.
constexpr int kDesignInnerWidth = 569;
constexpr int kDesignInnerHeight = 258;

QLabel* makeHeading(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->adjustSize();
    tb::place(l, x, y, l->width(), l->height());
    return l;
}

tb::DbGrid* makeEditGrid(QWidget* parent, const char* name, tb::Dataset* dataset,
                         const QVector<tb::DbColumn>& columns) {
    auto* g = new tb::DbGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setDataset(dataset);
    g->setColumns(columns);
    g->setReadOnly(false);
    g->setConfirmDelete(true);
    g->setRowIndicator(true);
    g->setLines(true);
    g->setAccessibleName(reader::gridAccessibleName(g->objectName()));
    return g;
}

tb::DbNavigator* makeNavigator(QWidget* parent, const char* name, tb::Dataset* dataset) {
    using N = tb::DbNavigator;
    auto* n = new N(parent);
    n->setObjectName(QLatin1String(name));
    // No moving buttons: moving is done in the grids.
    n->setButtons({N::Insert, N::Delete, N::Edit, N::Post, N::Cancel, N::Refresh});
    n->setConfirmDelete(true);
    n->setDataset(dataset);
    return n;
}

QPushButton* makePanelButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

void TForm1::createJournal() {
    if (dbgAdmin1)
        return;
    // The panel itself (silver, single border, hidden) is made with the
    // other panels; here its controls are placed in its designed size.
    const QRect content = pAdmin->geometry();
    pAdmin->setGeometry(content.x(), content.y(), kDesignInnerWidth + 2, kDesignInnerHeight + 2);

    lblAdminUsers = makeHeading(pAdmin, "lblAdminUsers", QStringLiteral("Пользователи:"), 16, 16);
    // Only the name: students' passwords are neither shown nor changed here.
    dbgAdmin1 = makeEditGrid(pAdmin, "dbgAdmin1", tblUsers,
                             {tb::DbColumn(QStringLiteral("Name"), QStringLiteral("ФИО"), 228)});
    dbgAdmin1->setColumnsResizable(true);
    tb::place(dbgAdmin1, 16, 32, 261, 145, tb::AnchorLeft | tb::AnchorTop | tb::AnchorBottom);
    auto* users = makeNavigator(pAdmin, "dbnAdmin1", tblUsers);
    dbnAdmin1 = users;
    tb::place(users, 16, 182, 228, 25, tb::AnchorLeft | tb::AnchorBottom);

    lblAdminLog =
        makeHeading(pAdmin, "lblAdminLog", QStringLiteral("Протокол тестирования:"), 288, 16);
    // New rows get their keys from tblResultsNewRecord (grading area).
    DBGrid3 =
        makeEditGrid(pAdmin, "DBGrid3", tblResults,
                     {tb::DbColumn(QStringLiteral("NomerGlavy"), QStringLiteral("Номер главы"), 86),
                      tb::DbColumn(QStringLiteral("Tur1"), QStringLiteral("1 уровень"), 70),
                      tb::DbColumn(QStringLiteral("Tur2"), QStringLiteral("2 уровень"), 70),
                      tb::DbColumn(QStringLiteral("Tur3"), QStringLiteral("3 уровень"), 70),
                      tb::DbColumn(QStringLiteral("Itog"), QStringLiteral("Итог"), 39)});
    DBGrid3->setColumnsResizable(false);
    DBGrid3->setFont(tb::pixelFont(QStringLiteral("Tahoma"), 11, true));
    DBGrid3->setTitleFont(tb::pixelFont(QStringLiteral("Tahoma"), 11, true));
    tb::place(DBGrid3, 288, 32, 265, 145, tb::AnchorAll);
    auto* marks = makeNavigator(pAdmin, "DBNavigator1", tblResults);
    DBNavigator1 = marks;
    tb::place(marks, 288, 182, 228, 25, tb::AnchorLeft | tb::AnchorBottom);

    const tb::Anchors rightBottom = tb::AnchorRight | tb::AnchorBottom;
    btnAdminExport = makePanelButton(pAdmin, "btnAdminExport", QStringLiteral("Экспорт журнала"));
    btnAdminExport->setToolTip(
        QStringLiteral("Сохранить оценки и попытки всех учеников в книгу XLSX или файл CSV"));
    tb::place(btnAdminExport, 188, 218, 127, 24, rightBottom);
    btnAdminPassChange =
        makePanelButton(pAdmin, "btnAdminPassChange", QStringLiteral("Смена пароля"));
    tb::place(btnAdminPassChange, 320, 218, 127, 24, rightBottom);
    btnAdminClose = makePanelButton(pAdmin, "btnAdminClose", QStringLiteral("Закрыть"));
    btnAdminClose->setToolTip(QStringLiteral("Закрыть администрирование"));
    tb::place(btnAdminClose, 452, 218, 95, 24, rightBottom);

    // Back to the size the panel was given; the anchors carry the controls
    // along when the window lays the panels out.
    pAdmin->setGeometry(content);
    tb::applyAnchors(pAdmin);
    setTabOrders();

    connect(btnAdminPassChange, &QPushButton::clicked, this, &TForm1::btnAdminPassChangeClick);
    connect(btnAdminClose, &QPushButton::clicked, this, &TForm1::btnAdminCloseClick);
    connect(btnAdminExport, &QPushButton::clicked, this, &TForm1::btnAdminExportClick);
}

void TForm1::btnKeyClick() {
    const QString entry = tb::Dialogs::password(this, QStringLiteral("Ввод пароля"),
                                                QStringLiteral("Пароль на администрирование:"));
    const reader::JournalVerdict verdict = SignInLogic->onClassroom()
                                               ? OpenTeacherJournal(entry)
                                               : reader::JournalPassword(*tblAdm).unlock(entry);
    if (!verdict.message.isEmpty())
        tb::Dialogs::message(this, verdict.message);
    if (verdict.ok) {
        createJournal();
        PointJournalGrids();
        pAdmin->show();
        pAdmin->raise();
    }
}

void TForm1::btnAdminPassChangeClick() {
    const QString entry = tb::Dialogs::password(
        this, QStringLiteral("Ввод пароля"), QStringLiteral("Новый пароль на администрирование:"));
    const reader::JournalVerdict verdict = JournalConnection
                                               ? reader::changeTeacher(*JournalConnection, entry)
                                               : reader::JournalPassword(*tblAdm).change(entry);
    if (!verdict.message.isEmpty())
        tb::Dialogs::message(this, verdict.message);
}

void TForm1::CommitJournalCells() {
    for (tb::DbGrid* grid : {dbgAdmin1, DBGrid3})
        if (grid)
            grid->commitEditor();
}

bool TForm1::StoreJournalRows() {
    // Typed text still open in a cell belongs to its row.
    CommitJournalCells();
    // A row still in editing is stored (or, unchanged and new, dropped) as
    // leaving the grid would. The student's row and the marks row are stored
    // together: if either cannot be stored, neither is, and both rows stay in
    // editing.
    tb::Transaction scope(journalConnection());
    QString error = scope.error();
    bool stored = scope.isActive();
    for (tb::Dataset* ds : {journalUsers(), journalResults()}) {
        if (stored && ds->isOpen() && !ds->checkBrowseMode()) {
            error = ds->error();
            stored = false;
        }
    }
    if (stored && !scope.commit()) {
        error = scope.error();
        stored = false;
    }
    if (!stored) {
        scope.rollback();
        tb::Dialogs::message(this, error);
    }
    return stored;
}

void TForm1::btnAdminCloseClick() {
    // The journal stays open when its rows cannot be stored.
    if (!StoreJournalRows())
        return;
    pAdmin->hide();
    CloseTeacherJournal();
    tblUsers->close();
    tblResults->close();
    ADOConnection1->close();
    // The preparation as at start: the file, the connection, the students
    // and their marks, the name list as it is now.
    TForm2* dialog = Form2;
    if (!dialog || !dialog->FormCreate()) {
        // The preparation has said why; the reader cannot go on.
        close();
        return;
    }
    SignIn();
}

void TForm1::btnAdminExportClick() {
    // What is being edited in the grids is stored first, so that the file
    // holds the journal as the teacher sees it.
    for (tb::Dataset* ds : {journalUsers(), journalResults()}) {
        if (ds->isOpen() && !ds->checkBrowseMode()) {
            tb::Dialogs::message(this, ds->error());
            return;
        }
    }
    tb::Dialogs::OpenFileOptions options;
    // The teacher's documents, not the program folder: a classroom often
    // shares that folder (or may not write to it), and the journal's file,
    // unlike the database, is not encrypted.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    options.initialFolder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    options.filter = QStringLiteral("Книга Excel (XLSX)|*.xlsx|Текст CSV|*.csv");
    options.defaultName = QStringLiteral("Журнал.xlsx");
    options.defaultSuffix = QStringLiteral("xlsx");
    options.fileMustExist = false;
    const QString path = tb::Dialogs::saveFile(this, QStringLiteral("Экспорт журнала"), options);
    if (path.isEmpty())
        return;
    // A long log takes a moment: the window shows how far it is and keeps
    // answering.
    QProgressDialog progress(QStringLiteral("Сохранение журнала…"), QString(), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("Экспорт журнала"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setCancelButton(nullptr);
    QString error;
    const bool ok = tb::exportResults(
        journalConnection(), path, &error, [&progress](qint64 done, qint64 total) {
            progress.setValue(total > 0 ? int(done * 100 / total) : 100);
            QCoreApplication::processEvents();
        });
    progress.reset();
    tb::Dialogs::message(
        this,
        ok ? QStringLiteral("Журнал сохранён в файл «%1».").arg(QDir::toNativeSeparators(path))
           : error);
}

reader::JournalVerdict TForm1::OpenTeacherJournal(const QString& entry) {
    CloseTeacherJournal();
    auto teacher = std::make_unique<tb::Connection>();
    teacher->setObjectName(QStringLiteral("JournalConnection"));
    const reader::JournalVerdict verdict =
        reader::unlockTeacher(*teacher, ADOConnection1->serverAddress(), entry);
    if (!verdict.ok)
        return verdict;
    JournalConnection = std::move(teacher);
    // Deleted by its owner before the window's children go.
    JournalConnection->setParent(this);
    // The views as the reader's own, on the teacher's connection, which owns
    // them.
    JournalUsers = new tb::Dataset(JournalConnection.get(), JournalConnection.get());
    JournalUsers->setObjectName(QStringLiteral("tblJournalUsers"));
    JournalUsers->setTable(QStringLiteral("Users"));
    JournalUsers->setDeferredFields(QStringLiteral("Pass"));
    JournalResults = new tb::Dataset(JournalConnection.get(), JournalConnection.get());
    JournalResults->setObjectName(QStringLiteral("tblJournalResults"));
    JournalResults->setTable(QStringLiteral("Results"));
    JournalResults->setMaster(JournalUsers, QStringLiteral("id"), QStringLiteral("id_name"));
    JournalResults->setOrderFields(QStringLiteral("id_name;NomerGlavy"));
    JournalResults->newRecord = [this](tb::Dataset& ds) {
        bool ok = false;
        const qint64 student = JournalUsers->fieldInt(QStringLiteral("id"), &ok);
        if (ok)
            ds.setFieldInt(QStringLiteral("id_name"), student);
        const qint64 chapter = tblGlava->fieldInt(QStringLiteral("Nomer"), &ok);
        if (ok)
            ds.setFieldInt(QStringLiteral("NomerGlavy"), chapter);
    };
    // On a server both selects go in one request.
    if (tb::Dataset* failed = tb::Dataset::openTogether({JournalUsers, JournalResults})) {
        const QString error = failed->error();
        CloseTeacherJournal();
        return {false, error};
    }
    // The journal opens on the student the reader has current, as it does
    // on the reader's own views.
    if (tblUsers->isOpen() && tblUsers->recordCount() > 0)
        JournalUsers->locate(QStringLiteral("id"), {tblUsers->fieldText(QStringLiteral("id"))});
    return verdict;
}

void TForm1::CloseTeacherJournal() {
    if (!JournalConnection)
        return;
    JournalUsers = JournalResults = nullptr;
    PointJournalGrids();
    JournalConnection->close();
    JournalConnection.reset();
}

void TForm1::PointJournalGrids() {
    if (!dbgAdmin1)
        return;
    dbgAdmin1->setDataset(journalUsers());
    dbnAdmin1->setDataset(journalUsers());
    DBGrid3->setDataset(journalResults());
    DBNavigator1->setDataset(journalResults());
}

tb::Connection& TForm1::journalConnection() const {
    return JournalConnection ? *JournalConnection : *ADOConnection1;
}

tb::Dataset* TForm1::journalUsers() const {
    return JournalUsers ? JournalUsers : tblUsers;
}

tb::Dataset* TForm1::journalResults() const {
    return JournalResults ? JournalResults : tblResults;
}
