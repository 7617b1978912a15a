#pragma once

// A course set up on the test server by the real set-up code, as a school's
// administrator does with textbook-db server-setup: its roles, grants and
// functions, and a program folder whose Tivalo.ini is the one every student
// PC gets. Each test program uses a course name of its own (its pg_hba
// lines are in scripts/pg-test-server.sh), so that they may run at once.

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "common/classroom/classroom.h"
#include "common/classroom/serversetup.h"
#include "common/db/connection.h"
#include "common/db/schema.h"
#include "support/fixture.h"

namespace tbtest {

class ClassroomCourse {
public:
    // course: the database (and the roles' prefix); teacherPassword: the
    // administration password the set-up gives the teacher login. fill
    // writes the course's rows into the file before it is set up.
    ClassroomCourse(const QString& course, const QString& teacherPassword,
                    const std::function<bool(tb::Connection&)>& fill) {
        server_ = testServer();
        if (!server_.isValid()) {
            error_ = server_.error;
            return;
        }
        drop(course);
        course_ = course;
        const QString file = dir_.filePath(QStringLiteral("course.mdb"));
        QString error;
        if (!tb::createDatabase(file, QStringLiteral("ключ"), &error)) {
            error_ = error;
            return;
        }
        {
            tb::Connection f;
            f.setDatabase(file, QStringLiteral("ключ"));
            if (!f.open() || !fill(f)) {
                error_ = QStringLiteral("the course file: ") + f.error();
                return;
            }
        }
        folder_ = dir_.filePath(QStringLiteral("pc"));
        QDir().mkpath(folder_);
        tb::classroom::SetupRequest r;
        r.sourceFile = file;
        r.fileKey = QStringLiteral("ключ");
        r.server = server_.address;
        r.server.database = course;
        r.server.sslMode = QStringLiteral("disable");
        r.serverPassword = server_.password;
        r.adminPassword = teacherPassword;
        r.network = QStringLiteral("127.0.0.1/32");
        r.pcIni = QDir(folder_).filePath(QStringLiteral("Tivalo.ini"));
        tb::classroom::SetupResult result;
        if (!tb::classroom::setUpCourse(r, &result, &error)) {
            error_ = error;
            return;
        }
        pc_ = r.server;
        pc_.user = tb::classroom::courseRoles(course).student;
        ok_ = true;
    }
    ~ClassroomCourse() {
        if (!course_.isEmpty())
            drop(course_);
    }
    bool isValid() const { return ok_; }
    const QString& error() const { return error_; }
    // The program folder of a student PC: its Tivalo.ini names the server.
    const QString& folder() const { return folder_; }
    // The PC's address (the student login).
    const tb::ServerAddress& pcAddress() const { return pc_; }
    // A connection as the server's administrator, to look at what is stored.
    std::unique_ptr<tb::Connection> admin() const {
        auto c = std::make_unique<tb::Connection>();
        tb::ServerAddress a = server_.address;
        a.database = course_;
        c->setServer(a, server_.password);
        return c;
    }
    // The rows a statement gives as the administrator, each as its columns'
    // texts joined by "|".
    QStringList rows(const QString& sql, const QVector<QVariant>& params = {}) const {
        auto c = admin();
        if (!c->open())
            return {QStringLiteral("open failed: ") + c->error()};
        tb::Statement st = c->prepare(sql);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params[i]);
        QStringList out;
        while (st.next()) {
            QStringList cols;
            for (int i = 0; i < st.columnCount(); ++i) {
                const QVariant v = st.value(i);
                cols << (v.isValid() && !v.isNull() ? v.toString() : QString());
            }
            out << cols.join(QLatin1Char('|'));
        }
        if (!st.error().isEmpty())
            out << QStringLiteral("failed: ") + st.error();
        return out;
    }

private:
    static void drop(const QString& course) {
        ServerDatabase::admin(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(course));
        for (const QString& r :
             {QStringLiteral("_owner"), QStringLiteral("_student"), QStringLiteral("_teacher")})
            ServerDatabase::admin(QStringLiteral("DROP ROLE IF EXISTS %1%2").arg(course, r));
    }

    TestServer server_;
    QTemporaryDir dir_;
    QString course_, folder_, error_;
    tb::ServerAddress pc_;
    bool ok_ = false;
};

}  // namespace tbtest
