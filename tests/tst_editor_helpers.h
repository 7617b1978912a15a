#pragma once

// What the editor's tests share: an editor window on a fixture folder, shown
// off screen at its design size, its controls found by their objectName, and
// ways to open its database and read the database behind its back.

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

#include "common/course/pagepaths.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dbnavigator.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "editor/windows/Unit1.h"
#include "editor/windows/checkwindow.h"
#include "support/fixture.h"
#include "support/widgets.h"

namespace edtest {

// One value of the database, read through a connection of its own.
inline QVariant scalar(const tbtest::ProgramFolder& folder, const QString& sql,
                       const QVector<QVariant>& params = {}) {
    auto c = folder.connection();
    if (!c->open())
        return QStringLiteral("<%1>").arg(c->error());
    tb::Statement st = c->prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    if (!st.next())
        return QVariant();
    return st.value(0);
}

inline int count(const tbtest::ProgramFolder& folder, const QString& table) {
    return scalar(folder, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// The rows of a table as "a|b|c" texts, in storage order.
inline QStringList rows(const tbtest::ProgramFolder& folder, const QString& sql) {
    QStringList out;
    auto c = folder.connection();
    if (!c->open())
        return {c->error()};
    tb::Statement st = c->prepare(sql);
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i) {
            const QVariant v = st.value(i);
            cells << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The first difference between a grid's columns and the expected fields,
// titles, widths (0: the grid's default, not checked) and drop-down values
// (none expected when picks is empty); empty text when they agree.
inline QString columnMismatch(const tb::DbGrid* grid, const QStringList& fields,
                              const QStringList& titles, const QList<int>& widths,
                              const QList<QStringList>& picks = {}) {
    const QVector<tb::DbColumn> cols = grid->columns();
    if (cols.size() != fields.size())
        return QStringLiteral("%1 columns, expected %2").arg(cols.size()).arg(fields.size());
    for (int i = 0; i < cols.size(); ++i) {
        const tb::DbColumn& c = cols[i];
        const QStringList pick = picks.value(i);
        if (c.field != fields[i] || c.title != titles[i] ||
            (widths[i] > 0 && c.width != widths[i]) || c.pickList != pick)
            return QStringLiteral("column %1: %2 \"%3\" %4 [%5]")
                .arg(i)
                .arg(c.field, c.title)
                .arg(c.width)
                .arg(c.pickList.join(QLatin1Char(',')));
    }
    return QString();
}

// The editor's window as its tests see it: the controls by the names a user
// (and the design) gives them, found by objectName; the views through the
// grids that show them, the connection through the views.
struct Window {
    TForm1* form = nullptr;

    QLabel* lblBDFile = nullptr;
    QLineEdit* edMDBFile = nullptr;
    QPushButton* btnMDBLoad = nullptr;
    QToolButton* btnPass = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsGlava = nullptr;
    QWidget* tsLab = nullptr;
    QWidget* tsTest = nullptr;
    tb::DbNavigator* dbnGlava = nullptr;
    tb::DbGrid* dbgGlava = nullptr;
    tb::PageViewer* WebBrowser = nullptr;
    tb::DbNavigator* dbnTema = nullptr;
    QPushButton* btnGetTeorFile = nullptr;
    tb::DbGrid* dbgTema = nullptr;
    tb::DbNavigator* dbnZadacha = nullptr;
    QPushButton* btnGetZadachaFile = nullptr;
    tb::DbGrid* DBGrid1 = nullptr;
    tb::DbNavigator* dbnTest = nullptr;
    QLabel* lblTestVoprList = nullptr;
    QLabel* lblTestVopr = nullptr;
    tb::DbGrid* dbgTest2 = nullptr;
    QLabel* lblFile = nullptr;
    QLabel* lblPageRefused = nullptr;
    QPushButton* btnImportQuestions = nullptr;
    QPushButton* btnQuestionPage = nullptr;
    QPushButton* btnCopyQuestion = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnStats = nullptr;

    tb::Dataset* tblGlava = nullptr;
    tb::Dataset* tblTema = nullptr;
    tb::Dataset* tblZadacha = nullptr;
    tb::Dataset* tblTest = nullptr;
    tb::Dataset* tblAdm = nullptr;
    tb::Connection* ADOConnection = nullptr;

    // Finds every control; false (the test has failed, saying which) when
    // one is missing.
    bool find(TForm1* window) {
        form = window;
        using tbtest::child;
        lblBDFile = child<QLabel>(form, "lblBDFile");
        edMDBFile = child<QLineEdit>(form, "edMDBFile");
        btnMDBLoad = child<QPushButton>(form, "btnMDBLoad");
        btnPass = child<QToolButton>(form, "btnPass");
        pcMain = child<QTabWidget>(form, "pcMain");
        tsGlava = child<QWidget>(form, "tsGlava");
        tsLab = child<QWidget>(form, "tsLab");
        tsTest = child<QWidget>(form, "tsTest");
        dbnGlava = child<tb::DbNavigator>(form, "dbnGlava");
        dbgGlava = child<tb::DbGrid>(form, "dbgGlava");
        WebBrowser = child<tb::PageViewer>(form, "WebBrowser");
        dbnTema = child<tb::DbNavigator>(form, "dbnTema");
        btnGetTeorFile = child<QPushButton>(form, "btnGetTeorFile");
        dbgTema = child<tb::DbGrid>(form, "dbgTema");
        dbnZadacha = child<tb::DbNavigator>(form, "dbnZadacha");
        btnGetZadachaFile = child<QPushButton>(form, "btnGetZadachaFile");
        DBGrid1 = child<tb::DbGrid>(form, "DBGrid1");
        dbnTest = child<tb::DbNavigator>(form, "dbnTest");
        lblTestVoprList = child<QLabel>(form, "lblTestVoprList");
        lblTestVopr = child<QLabel>(form, "lblTestVopr");
        dbgTest2 = child<tb::DbGrid>(form, "dbgTest2");
        lblFile = child<QLabel>(form, "lblFile");
        lblPageRefused = child<QLabel>(form, "lblPageRefused");
        btnImportQuestions = child<QPushButton>(form, "btnImportQuestions");
        btnQuestionPage = child<QPushButton>(form, "btnQuestionPage");
        btnCopyQuestion = child<QPushButton>(form, "btnCopyQuestion");
        btnCheck = child<QPushButton>(form, "btnCheck");
        btnStats = child<QPushButton>(form, "btnStats");
        if (!dbgGlava || !dbgTema || !DBGrid1 || !dbgTest2)
            return false;
        tblGlava = dbgGlava->dataset();
        tblTema = dbgTema->dataset();
        tblZadacha = DBGrid1->dataset();
        tblTest = dbgTest2->dataset();
        ADOConnection = tblGlava ? tblGlava->connection() : nullptr;
        if (ADOConnection)
            tblAdm = child<tb::Dataset>(ADOConnection, "tblAdm");
        for (const void* p : std::initializer_list<const void*>{
                 lblBDFile,       edMDBFile,         btnMDBLoad,     btnPass,
                 pcMain,          tsGlava,           tsLab,          tsTest,
                 dbnGlava,        WebBrowser,        dbnTema,        btnGetTeorFile,
                 dbnZadacha,      btnGetZadachaFile, dbnTest,        lblTestVoprList,
                 lblTestVopr,     lblFile,           lblPageRefused, btnImportQuestions,
                 btnQuestionPage, btnCopyQuestion,   btnCheck,       btnStats,
                 tblGlava,        tblTema,           tblZadacha,     tblTest,
                 tblAdm,          ADOConnection})
            if (!p)
                return false;
        return true;
    }

    // The course check's window, once it has been asked for.
    editor::CheckWindow* checkWindow() const {
        return form->findChild<editor::CheckWindow*>(QStringLiteral("CheckWindow"));
    }
};

struct Editor {
    tbtest::ProgramFolder folder;
    std::unique_ptr<TForm1> form;
    Window window;

    explicit Editor(const QString& key = QStringLiteral("vyrel"))
        : folder(QStringLiteral("Tivalo.mdb"), key) {}

    // Creates and shows the window (once the folder holds what it needs);
    // null (the test has failed) when one of its controls is missing.
    Window* show() {
        form = std::make_unique<TForm1>(folder.path());
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("editor window not exposed");
        return window.find(form.get()) ? &window : nullptr;
    }

    void setAdminPassword(const QString& stored) {
        folder.exec(QStringLiteral("DELETE FROM Adm"));
        folder.exec(QStringLiteral("INSERT INTO Adm (admpass) VALUES (?1)"), {stored});
    }

    // Chooses the file in the open dialog and answers the password prompt.
    bool open(const QString& entry = QString(), const QString& file = QString(),
              QStringList* messages = nullptr) {
        tb::Dialogs::Script script;
        script.answerOpenFile(file.isEmpty() ? folder.dbPath() : file).answerPassword(entry);
        window.btnMDBLoad->click();
        if (messages)
            *messages = script.messages();
        return window.ADOConnection->isOpen();
    }

    bool connectedState() const {
        const Window& w = window;
        return w.ADOConnection->isOpen() && w.pcMain->isEnabled() && w.btnPass->isEnabled() &&
               w.tblGlava->isOpen() && w.tblTema->isOpen() && w.tblZadacha->isOpen() &&
               w.tblTest->isOpen() && !w.tblAdm->isOpen();
    }
    bool disconnectedState() const {
        const Window& w = window;
        return !w.ADOConnection->isOpen() && !w.pcMain->isEnabled() && !w.btnPass->isEnabled() &&
               !w.tblGlava->isOpen() && !w.tblTema->isOpen() && !w.tblZadacha->isOpen() &&
               !w.tblTest->isOpen() && !w.tblAdm->isOpen();
    }

    // Presses a navigator button, answering a delete question with yes.
    bool press(tb::DbNavigator* navigator, tb::DbNavigator::Button button,
               QStringList* messages = nullptr) {
        tb::Dialogs::Script script;
        if (button == tb::DbNavigator::Delete)
            script.answerConfirm(true);
        QToolButton* b = navigator->button(button);
        if (!b || !b->isEnabled())
            return false;
        b->click();
        if (messages)
            *messages = script.messages();
        return true;
    }

    // Makes a row of a grid current, as a click on it would.
    void selectRow(tb::DbGrid* grid, int row, int column = 0) {
        grid->setCurrentIndex(grid->model()->index(row, column));
    }

    // Types a value into a cell, as its editor would write it.
    bool setCell(tb::DbGrid* grid, int row, int column, const QString& text) {
        return grid->model()->setData(grid->model()->index(row, column), text, Qt::EditRole);
    }

    QRect viewerGeometry() const { return window.WebBrowser->geometry(); }
};

}  // namespace edtest
