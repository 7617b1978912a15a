#pragma once

#include "common/results/attemptlog.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class ReadAloud;
class QButtonGroup;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tb {
class Connection;
class EarlyOpen;
class StartWarmUp;
class Dataset;
class DbGrid;
class DbNavigator;
class PageViewer;
struct SearchUpdate;
}  // namespace tb

class TForm2;
class TForm3;
class TImageBtn;
class TForm1SearchEvents;
struct SignInData;

namespace reader {
class SignInRules;
struct JournalVerdict;
struct TestState;
}  // namespace reader

// The reader's main window. It owns the connection to the textbook database,
// every view on it and all program state; the sign-in dialog and the about box
// are separate windows that it is given after they are created.
//
// The class is one window, but its definitions are spread over files by area:
//   mainwindow.cpp          creation, sign-in, sections and pages, column fitting
//   mainwindow_tests.cpp    chapter test, final test and grading
//   mainwindow_journal.cpp  administration journal
//   mainwindow_frame.cpp    painted frame, window buttons, right-click guard
//   mainwindow_search.cpp   textbook search, find on the page, zoom, printing
// Each area below keeps its members together.
//
// The window is given the program folder instead of asking for it, so that a
// test can point it at a fixture folder. The controls carry their design names,
// also as objectName, so that tests find them.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const QString& programFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // ------------------------------------------------------------ what the program's start and
    // the other windows use
    // The sign-in dialog and the about box; the start creates them after this
    // window and hands them over. Not owned.
    void setSignInDialog(TForm2* dialog) { Form2 = dialog; }
    void setAboutBox(TForm3* box) { Form3 = box; }
    // What the sign-in dialog's preparation works on: this window's
    // connection, its views on Users and Results and the sign-in rules.
    SignInData signInData();
    // A database file being opened and keyed ahead, for the preparation's
    // open to take over.
    void setEarlyOpen(std::unique_ptr<tb::EarlyOpen> early);
    // Shows one of the program's modal dialogs (sign-in, about box, print)
    // and returns its result. By default the dialog's own exec(); a test
    // puts a function here that fills in the dialog and returns Accepted or
    // Rejected, so that no nested modal loop waits for a user.
    void setDialogRunner(std::function<int(QDialog&)> run) { execDialog = std::move(run); }
    // Starts the window system's own move with the left button; false where
    // it has none. By default the window's own; a test may replace it.
    void setSystemMove(std::function<bool()> start) { startSystemMove = std::move(start); }
    // The running (or last) test's questions and answers, read only: what
    // the test panel shows of them is only their numbers and given letters.
    const reader::TestState& testState() const;

    // ------------------------------------------------------------ creation, sign-in
    // The window's creation step; runs from the constructor.
    void FormCreate();
    // The modal sign-in loop: sets the signed-in flag (TForm2::Tag) and the
    // current student, then opens the chapter views and enables the window.
    void SignIn();
    // Whether Users holds the name, ignoring letter case; on success the
    // cursor of tblUsers stands on that row (reader::SignInRules).
    bool UserExists(const QString& name);
    // Closing the main window also closes the sign-in dialog (a showing of it
    // ends with Cancel).
    void FormClose();
    // Column fitting of the chapter-area grids; runs on every resize.
    void FormResize();
    // Navigation-complete handler of both page viewers.
    void WebBrowserNavigateComplete2(tb::PageViewer* viewer);

    // ------------------------------------------------------------ sections and pages
    void btnHelpClick();
    void btnLectionsClick();
    void btnLabsClick();
    void btnTestsClick();
    void btnGoClick();
    void btnSlovarClick();
    void btnInfoClick();
    void btnAboutClick();

    // ------------------------------------------------------------ chapter test, final test,
    // grading (mainwindow_tests.cpp)
    // Refreshes the test list tblQuery for the current chapter.
    void tblGlavaAfterScroll();
    // Shows the selected question and its answer.
    void lbTestVoprClick();
    // Records the letter of the chosen answer button for the selected question.
    void rbAClick(QAbstractButton* button);
    // Assembles and starts a final test.
    void btnAllTestClick();
    // Grades and ends the running test.
    void btnTestEndClick();
    // Keys of every new Results row (grading and the journal's marks grid):
    // id_name = the current student's id, NomerGlavy = the current chapter.
    void tblResultsNewRecord(tb::Dataset& ds);

    // ------------------------------------------------------------ journal (mainwindow_journal.cpp)
    // Opens the journal behind the administration password.
    void btnKeyClick();
    // Stores a new administration password (a non-empty entry only).
    void btnAdminPassChangeClick();
    // Closes the journal, the tables and the connection, then prepares and
    // runs the sign-in again.
    void btnAdminCloseClick();
    // Saves every student's marks and the attempt log as a workbook or CSV.
    void btnAdminExportClick();

    // ------------------------------------------------------------ frame (mainwindow_frame.cpp)
    // Raises the client size to at least 700 x 540 and paints the frame
    // picture for the current size. Runs at creation and after each maximise
    // or restore, never at an ordinary repaint.
    void PaintFrame();
    void btnMinimizeClick();
    // Maximises or restores, then repaints the frame.
    void btnMaximizeClick();
    void btnCloseClick();
    // A press of any button on the title strip or the product title: the
    // window follows the mouse until the button is released, unless it is
    // maximised.
    void lblTopMouseDown(Qt::MouseButton button, const QPoint& globalPos);
    // Removes the right-click guard; runs when the window is destroyed.
    void FormDestroy();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::function<int(QDialog&)> execDialog;
    std::function<bool()> startSystemMove;

    // ------------------------------------------------------------ data
    // The reader's one connection and its views. The connection is owned
    // here and owns its views (they are its children), so the views always
    // go before it; it is also this window's child, so that the views are
    // found by name among the window's objects as its controls are. The
    // grids and labels bind to the views directly (the views stand in for
    // the data sources).
    std::unique_ptr<tb::Connection> ADOConnection1;
    tb::Dataset* tblGlava;    // chapters, read only, ascending Nomer
    tb::Dataset* tblTema;     // topics of the current chapter, read only
    tb::Dataset* tblZadacha;  // problems of the current chapter, read only
    tb::Dataset* tblUsers;    // students; the current row is the current student
    tb::Dataset* tblResults;  // marks of the current student
    tb::Dataset* tblAdm;      // administration password, open only while it is used
    tb::Dataset* tblQuery;    // tests of the current chapter (query view)
    tb::Dataset* tblQtest;    // question pool of a test (query view)
    tb::Dataset* tblHistory;  // query view behind dbgHistory

    // ------------------------------------------------------------ main window
    QLabel* lblCaption;
    tb::PageViewer* WebBrowser;  // main browser, over the content area
    tb::PageViewer* wbTest;      // test browser, inside pTest2
    QFrame* pInfo;               // results panel
    QFrame* pAdmin;              // journal panel (mainwindow_journal.cpp fills it)
    QFrame* pTest2;              // test panel (mainwindow_tests.cpp fills it)
    QFrame* pAll;                // chapter area

    // ------------------------------------------------------------ sections and pages
    QPushButton* btnLections;
    QPushButton* btnLabs;
    QPushButton* btnTests;
    QPushButton* btnHelp;
    QPushButton* btnInfo;
    QPushButton* btnKey;
    QPushButton* btnAbout;
    // inside pAll, made when a section first shows it (null until then)
    tb::DbGrid* dbgGlava = nullptr;
    tb::DbGrid* dbgTema = nullptr;
    tb::DbGrid* dbgZadacha = nullptr;
    tb::DbGrid* dbgTest = nullptr;  // tests of the current chapter (tblQuery)
    QPushButton* btnGo = nullptr;
    QPushButton* btnAllTest = nullptr;  // final test; its Tag is the final-test flag
    QPushButton* btnSlovar = nullptr;
    // inside pInfo, made when the panel is first shown (null until then)
    tb::DbGrid* DBGrid2 = nullptr;
    QLabel* lblHistory = nullptr;      // heading of the attempts grid
    tb::DbGrid* dbgHistory = nullptr;  // the student's own attempts, newest first

    void createData();
    // The window's controls, in the window's tab order, in these steps.
    void createControls();
    void createTopControls();
    void createBottomLeftButtons();
    void createContentPanels();
    // The content area in the window's design size: the panels' design size.
    static QRect designContentArea();
    void createBottomRightButtons();
    void connectControls();
    // pAll's controls, once: when a section first shows the panel.
    void createChapterArea();
    // Column fitting of the chapter-area grids, once they are made.
    void fitChapterColumns();
    // pInfo's controls, once: when the panel is first shown.
    void createResultsPanel();
    // The window's tab order: at creation, and again whenever a panel's
    // controls are made.
    void setTabOrders();
    // Brings pAll to the front with one of its three lower grids.
    void showSection(const QString& caption, tb::DbGrid* grid);
    // Reads the current student's attempts again into dbgHistory; false
    // (with tblHistory->error()) when they cannot be read.
    bool refreshHistory();
    int showSignInDialog();
    // While the sign-in dialog is up the window ignores input (see SignIn).
    void setIgnoresInput(bool on);
    QObject* InputGuard = nullptr;

    QString ProgramFolder;
    std::unique_ptr<reader::SignInRules> SignInLogic;  // over tblUsers
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;

    // ------------------------------------------------------------ chapter test, final test,
    // grading (mainwindow_tests.cpp)
    // Test panel (wbTest is placed by FormCreate); the rest is made when the
    // first test is assembled (createTestControls), null until then.
    QLabel* lblTestVoprNum = nullptr;
    QListWidget* lbTestVopr = nullptr;  // item i: "<i+1> - *" or "<i+1> - <letter>"
    QLabel* Label4 = nullptr;
    QFrame* Panel1 = nullptr;
    QRadioButton* rbA = nullptr;
    QRadioButton* rbB = nullptr;
    QRadioButton* rbC = nullptr;
    QRadioButton* rbD = nullptr;
    QRadioButton* rbE = nullptr;
    QButtonGroup* rbGroup = nullptr;  // rbA..rbE, at most one checked
    QLabel* Label5 = nullptr;
    QPushButton* btnTestEnd = nullptr;

    // The final-test flag, kept as the property "Tag" of btnAllTest: 0
    // after a chapter test is assembled, 1 after a final test; kept after
    // the test ends. 0 while the chapter area is not made.
    int btnAllTestTag() const;
    void setBtnAllTestTag(int tag);

    // Whether a test runs (the test panel is up).
    bool testRunning() const;
    // The test state and its hooks on the views; part of the window's
    // creation step.
    void createTestPanel();
    // The test panel's controls, once: when the first test is assembled.
    void createTestControls();
    // The test branch of btnGoClick: assembles and starts a chapter test.
    void StartChapterTest();
    void showTestPanel();
    // Selects the first question of a new test and shows it.
    void selectFirstQuestion();
    void leaveTest();
    void fillQuestionList();
    // Stores the grading of the finished chapter test (reader/logic/marksstore)
    // and shows the marks as stored; false after a message when nothing
    // could be stored.
    bool storeMarks(int level, qint64 percent, const tb::Attempt& attempt);
    // A course on a classroom server: the session of the signed-in student
    // (empty for a guest), a server call made again once after a lost
    // connection, grading on the server, a final test drawn on this PC.
    QString classroomToken() const;
    bool onServer(const std::function<bool()>& call);
    bool finishOnClassroom();
    bool drawFinalTestHere();
    // The finished test as the attempt log keeps it (reader/logic/testend).
    tb::Attempt finishedAttempt(int right, int total, qint64 percent) const;

    // Test state and random generator (reader/logic/testlogic.h). Held through
    // a shared_ptr so that this header needs no definition of them: its
    // deleter is bound in mainwindow_tests.cpp, where the type is complete.
    struct TestArea;
    std::shared_ptr<TestArea> Tests;

    // ------------------------------------------------------------ journal (mainwindow_journal.cpp)
    // Builds pAdmin's controls, once: when the journal is first opened.
    void createJournal();
    // Writes text still open in a journal cell into its row.
    void CommitJournalCells();
    // Stores the journal's rows still in editing, together or not at all;
    // false after saying why (both rows then stay in editing).
    bool StoreJournalRows();
    // On a classroom server the journal works on a connection of its own as
    // the teacher (JournalConnection, with its views on Users and Results),
    // opened with the administration password and closed with the journal;
    // elsewhere on the reader's connection and views.
    reader::JournalVerdict OpenTeacherJournal(const QString& entry);
    void CloseTeacherJournal();
    void PointJournalGrids();
    tb::Connection& journalConnection() const;
    tb::Dataset* journalUsers() const;
    tb::Dataset* journalResults() const;
    std::unique_ptr<tb::Connection> JournalConnection;
    tb::Dataset* JournalUsers = nullptr;
    tb::Dataset* JournalResults = nullptr;

    // inside pAdmin, made when the journal is first opened (null until then)
    QLabel* lblAdminUsers = nullptr;
    tb::DbGrid* dbgAdmin1 = nullptr;       // students (tblUsers): Name only, never Pass
    tb::DbNavigator* dbnAdmin1 = nullptr;  // on tblUsers
    QLabel* lblAdminLog = nullptr;
    tb::DbGrid* DBGrid3 = nullptr;            // marks of the selected student (tblResults)
    tb::DbNavigator* DBNavigator1 = nullptr;  // on tblResults
    QPushButton* btnAdminExport = nullptr;
    QPushButton* btnAdminPassChange = nullptr;
    QPushButton* btnAdminClose = nullptr;

    // ------------------------------------------------------------ frame (mainwindow_frame.cpp)
    friend class TForm1FrameEvents;
    // The first creation step: installs the right-click guard, makes the
    // window frameless and builds the frame's own controls.
    void createFrame();
    // Keys that close the window (Alt+F4, Ctrl+Q: the skin has no system
    // frame), and the keyboard kept out of the page or panel that another
    // panel covers.
    void createKeyboardAccess();
    // "Читать вслух" (Ctrl+R): reads the shown page aloud; Escape stops.
    void ReadPageAloud();
    ReadAloud* readAloud_ = nullptr;
    // Its steps: the pictures and window buttons, the titles, the fractions.
    void createFramePictures();
    void createFrameTitles();
    void createFrameFractions();
    // Whether the window is maximised in fact: maximised, and the window
    // system has given it another size than its normal one. A maximise that
    // the window system refused (none running) leaves the window where it
    // was, and it can be dragged.
    bool shownMaximized() const;

    QLabel* imgFon;    // the frame picture, filling the client area
    QLabel* imgeBook;  // the book beside the product title
    QLabel* lblTop;    // title strip: drag and double-click area
    TImageBtn* btnMinimize;
    TImageBtn* btnMaximize;
    TImageBtn* btnClose;
    QLabel* Label1;   // the product title
    QLabel* DBText1;  // Name of the current student; hidden
    // The decorative "dx" over "dy" fractions.
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;

    // The installed right-click guard (a reader::RightClickGuard); null when
    // none is installed.
    QObject* MouseHook = nullptr;
    // The window's normal/maximised state when the frame was last painted.
    bool FramePaintedMaximized = false;
    // A maximise or restore whose new size has not been painted yet.
    bool FrameRepaintPending = false;
    // Dragging by hand where the platform has no system move, or for a
    // button other than the left one; it ends when FrameDragButton is
    // released.
    bool FrameDragging = false;
    Qt::MouseButton FrameDragButton = Qt::NoButton;
    QPoint FrameDragOffset;

    // ------------------------------------------------------------ search, find, zoom, print
    // (mainwindow_search.cpp). Reached by keys and one entry between the
    // bottom buttons; none of the designed controls moves.
    friend class TForm1SearchEvents;
    // Builds the search entry, its list of hits, the find bar and the keys;
    // part of building the window, after the tab order is set.
    void createSearch();
    // The parts createSearch builds, in this order; events watches the
    // entry, the hits, the find bar and the pages for their keys.
    void createSearchEntry(QObject* events);
    // Keeps the search entry between the footer ornaments; on every resize.
    void placeSearchEntry();
    void createSearchHits(QObject* events);
    void createFindBar(QObject* events);
    void createPageKeys();
    void wireSearchViewers(TForm1SearchEvents* events);

    // Enter in edSearch: brings the index up to date (on a worker thread,
    // showing progress) and lists the hits of the words typed.
    void edSearchReturn();
    // The index job's progress and its end, which runs the search waiting
    // for it and lists the hits.
    void SearchIndexProgress(int done, int total);
    void SearchIndexFinished(const tb::SearchUpdate& result);
    // Opens the page of hit `row` as Open does, its words highlighted.
    void lbSearchHitsActivated(int row);
    // After a hit's page has loaded in the main browser: marks its words.
    void HighlightSearchWords();
    // Ctrl+F: the find bar when a page has the focus, else the search entry.
    void FindKey();
    // The page the user sees when the focus is on one of the two pages: the
    // question page while a test runs, else the main page when no panel
    // covers it; null otherwise.
    tb::PageViewer* pageInView() const;
    // Opens the find bar on a page viewer.
    void ShowFindBar(tb::PageViewer* viewer);
    // F3 / Shift+F3.
    void FindNext(bool backward);
    // Escape: closes the find bar and drops its highlighting.
    void FindClose();
    // Ctrl+plus (+1), Ctrl+minus (-1), Ctrl+0 (0: back to 100 %); both page
    // viewers, kept for the session.
    void PageZoomStep(int step);
    double PageZoom() const;
    // Ctrl+P: the main browser's page through the print dialog (or as PDF);
    // while a test runs or no page of the textbook is shown (a panel covers
    // it, or none is open) a message says why nothing prints.
    void PrintPage();
    // Why the page cannot be printed now; empty when it can.
    QString PrintRefusal() const;
    // Waits (at most 30 s) until a page being printed is done.
    void WaitForPrinting();
    // Where the search index lives (reader/logic/searchplace).
    QString SearchIndexPath() const;

    QLineEdit* edSearch = nullptr;  // words to find in the textbook
    QFrame* pSearchHits;            // pop-up over the window with the hits
    QLabel* lblSearchStatus;        // what the last search found or does
    QProgressBar* pbSearch;         // building the index
    QListWidget* lbSearchHits;      // title, chapter, excerpt; the page path in Qt::UserRole
    QFrame* pFind;                  // find bar over the bottom right of a page
    QLineEdit* edFind;
    QLabel* lblFindCount;  // "2 из 5", "Не найдено"
    QToolButton* btnFindPrev;
    QToolButton* btnFindNext;
    QToolButton* btnFindClose;

    struct SearchArea;
    std::shared_ptr<SearchArea> Search;
};

// The reader's start, in the order the program makes its windows: the
// application title, the main window (its creation step), the sign-in dialog
// (its preparation), the about box, the sign-in. main() runs it and then the
// message loop; tests run it on a fixture folder.
class ReaderProgram {
public:
    enum class Outcome {
        Run,     // signed in or working as a guest: run the message loop
        Failed,  // the preparation failed and has said why: end the program
        Closed,  // the main window was closed during the sign-in
    };

    ReaderProgram();
    ~ReaderProgram();

    // Called with the main window right after it has been created, before
    // anything else happens (tests put their dialog answers in here).
    std::function<void(TForm1&)> onMainWindow;

    Outcome Start(const QString& programFolder);

    // Destroyed in reverse order: the dialogs before the main window, whose
    // views they use.
    std::unique_ptr<tb::StartWarmUp> WarmUp;  // only during Start
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
};
