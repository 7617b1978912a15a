#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include "common/db/settings.h"
#include "common/widgets/dialogs.h"

class QLabel;
class TFormStats;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace editor {
class CheckWindow;
struct PostVerdict;
}  // namespace editor

namespace tb {
struct CourseProblem;
class Connection;
class Dataset;
class DbGrid;
class DbNavigator;
class PageViewer;
}  // namespace tb

// The editor's one window: opens a textbook database behind the
// administration password and edits its chapters, topics, problems and test
// questions, previewing the page of the current row.
//
// Its public face is the design's handlers; the controls, the connection and
// the views are its own. They carry their design names, also as objectName,
// by which tests find them. The window is given the program folder instead of asking for
// it, so that a test can point it at a fixture folder: every stored page
// reference and every question page is resolved against it.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const QString& programFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- opening and the administration password (Unit1.cpp) ---
    void FormCreate();
    void btnMDBLoadClick();
    void ADOConnectionAfterConnect();
    void ADOConnectionExecuteComplete();
    void btnPassClick();

    // --- chapters, topics, problems (Unit1Content.cpp) ---
    void tblGlavaAfterInsert(tb::Dataset& dataSet);
    void tblTemaAfterInsert(tb::Dataset& dataSet);
    void tblZadachaAfterInsert(tb::Dataset& dataSet);
    bool tblTemaBeforePost(tb::Dataset& dataSet);
    bool tblZadachaBeforePost(tb::Dataset& dataSet);
    void btnGetTeorFileClick();
    void btnGetZadachaFileClick();
    void tblTemaAfterScroll(tb::Dataset& dataSet);
    void tblZadachaAfterScroll(tb::Dataset& dataSet);
    void pcMainChange();

    // --- questions (Unit1Questions.cpp) ---
    void tblTestNewRecord(tb::Dataset& dataSet);
    void tblTestAfterScroll(tb::Dataset& dataSet);
    void dbgTest2CellClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // --- file row ---
    QLabel* lblBDFile;
    QLineEdit* edMDBFile;
    QPushButton* btnMDBLoad;
    QToolButton* btnPass;

    // --- tab area ---
    QTabWidget* pcMain;
    QWidget* tsGlava;
    QWidget* tsLab;
    QWidget* tsTest;

    // --- chapter area and preview, over the tab area ---
    tb::DbNavigator* dbnGlava;
    tb::DbGrid* dbgGlava;
    tb::PageViewer* WebBrowser;

    // --- topics ("Теория") ---
    tb::DbNavigator* dbnTema;
    QPushButton* btnGetTeorFile;
    tb::DbGrid* dbgTema;

    // --- problems ("Задачи") ---
    tb::DbNavigator* dbnZadacha;
    QPushButton* btnGetZadachaFile;
    tb::DbGrid* DBGrid1;

    // --- questions ("Тесты") ---
    tb::DbNavigator* dbnTest;
    QLabel* lblTestVoprList;
    QLabel* lblTestVopr;
    tb::DbGrid* dbgTest2;
    QLabel* lblFile;
    // Quicker filling: a bank of questions, a page from a form, a copy.
    QPushButton* btnImportQuestions;
    QPushButton* btnQuestionPage;
    QPushButton* btnCopyQuestion;

    // --- the whole-course check, over the tab area like the chapter grid ---
    QPushButton* btnCheck;
    editor::CheckWindow* checkWindow = nullptr;  // made on first use

    // Under the topic or problem preview: the page path and why it is not
    // shown, in red, when a stored reference leads out of the program folder;
    // hidden otherwise.
    QLabel* lblPageRefused;

    // --- question statistics ---
    QPushButton* btnStats;
    TFormStats* Stats = nullptr;  // made on first use, a child of the window

    // Pages written in their own windows (Unit1Pages.cpp).
    QPushButton* btnPage;
    void createPageButton();
    void btnPageClick();
    void openPageWindow(const QString& path, const QString& title);
    // Closes every page window, each asking about unsaved text; false when
    // one stays open.
    bool closePageWindows();

    // --- dialogs and data ---
    tb::Dialogs::OpenFileOptions OpenDialog;
    tb::Dialogs::OpenFileOptions OpenFileDialog;
    // Owned here; the connection owns its views (their parent).
    std::unique_ptr<tb::Connection> ADOConnection;
    tb::Dataset* tblAdm;
    tb::Dataset* tblGlava;
    tb::Dataset* tblTema;
    tb::Dataset* tblZadacha;
    tb::Dataset* tblTest;

    // --- opening (Unit1.cpp) ---
    // btnMDBLoadClick with a server in Morvek.ini: connects to it.
    void openServer();
    // After the administration password: the attempt log offered where it
    // is missing, then the four tables opened and the preview refreshed;
    // with sayWhy a table that does not open is reported.
    void openTables(bool sayWhy);
    void offerAttemptLog();
    static QString attemptLogQuestion();
    // Empties the preview and the question page's path; runs whenever the
    // connection closes.
    void clearPreview();
    // Stores the rows still in editing (typed text in an open cell
    // included) as leaving them would; false after saying why one cannot be
    // stored. Runs before the window closes and before another database is
    // opened, which would otherwise drop them.
    bool StorePendingRows();

    // --- questions beyond the design (Unit1Questions.cpp, Unit1Stats.cpp) ---
    bool tblTestBeforePost(tb::Dataset& dataSet);
    void btnQuestionPageClick();
    void btnCopyQuestionClick();
    void btnStatsClick();

    // --- import and the course check (Unit1Import.cpp) ---
    void btnImportQuestionsClick();
    void btnCheckClick();
    // Makes the row of a problem current: its chapter, its tab, its row.
    void goToProblem(const tb::CourseProblem& problem);

    void createFileRow();
    void createTabs();
    // The Tab key's order, as the controls stand on screen.
    void setTabOrders();
    void createChapterArea();
    void createContentTab(QWidget* sheet, tb::Dataset* dataset, tb::DbNavigator** navigator,
                          const QString& navigatorName, QPushButton** fileButton,
                          const QString& fileButtonName, tb::DbGrid** grid,
                          const QString& gridName);
    void createTestTab();
    void createStatsButton();
    void createData();
    int sheetWidth() const;

    // Shared steps of the topic and problem lists.
    void contentAfterInsert(tb::Dataset& dataSet);
    bool contentBeforePost(tb::Dataset& dataSet);
    void pickPageFile(tb::Dataset& dataSet);
    void contentPreview(tb::Dataset& dataSet, int tabIndex);
    // Shows a refusal of a before-post rule, dropping the row if it says so.
    bool applyVerdict(tb::Dataset& dataSet, const editor::PostVerdict& verdict);
    // The current question's chapter, level, variant and number when all
    // four are whole numbers and the row is stored; else a message is shown.
    bool currentQuestionKey(QStringList* key);

    QString programFolder_;
    // Where Morvek.ini says the database is: a file chosen in the dialog, or
    // a school's server.
    tb::DatabaseSettings dbSettings_;
    // The server is a course set up for a classroom (tb::classroom::
    // isClassroom, asked once a connection opens): the editor works as its
    // teacher login, whose own password the server checks, instead of
    // checking Adm; the administration password is that login's password.
    bool classroom_ = false;
    // Reconnects as the teacher with the typed administration password;
    // false after saying why (the editor is then disconnected).
    bool openAsTeacher();
};
