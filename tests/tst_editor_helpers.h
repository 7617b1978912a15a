#pragma once

// What the editor's tests share: an editor window on a fixture folder, shown
// off screen at its design size, and ways to open its database and read the
// database behind its back.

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
#include "support/fixture.h"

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

struct Editor {
    tbtest::ProgramFolder folder;
    std::unique_ptr<TForm1> form;

    explicit Editor(const QString& key = QStringLiteral("vyrel"))
        : folder(QStringLiteral("Tivalo.mdb"), key) {}

    // Creates and shows the window (once the folder holds what it needs).
    TForm1* show() {
        form = std::make_unique<TForm1>(folder.path());
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("editor window not exposed");
        return form.get();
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
        form->btnMDBLoadClick();
        if (messages)
            *messages = script.messages();
        return form->ADOConnection->isOpen();
    }

    bool connectedState() const {
        return form->ADOConnection->isOpen() && form->pcMain->isEnabled() &&
               form->btnPass->isEnabled() && form->tblGlava->isOpen() && form->tblTema->isOpen() &&
               form->tblZadacha->isOpen() && form->tblTest->isOpen() && !form->tblAdm->isOpen();
    }
    bool disconnectedState() const {
        return !form->ADOConnection->isOpen() && !form->pcMain->isEnabled() &&
               !form->btnPass->isEnabled() && !form->tblGlava->isOpen() &&
               !form->tblTema->isOpen() && !form->tblZadacha->isOpen() &&
               !form->tblTest->isOpen() && !form->tblAdm->isOpen();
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

    QRect viewerGeometry() const { return form->WebBrowser->geometry(); }
};

}  // namespace edtest
