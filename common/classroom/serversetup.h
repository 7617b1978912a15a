#pragma once

// Setting a course up on a school's server from its file: the roles, the
// database, the tables, the server's functions and grants, the course's rows
// (students, marks and attempts included), and the settings every student
// PC gets. Run once per course by the school's administrator with a server
// role that may create roles and databases.

#include <QString>
#include <QStringList>

#include "common/db/serveraddress.h"

namespace tb::classroom {

struct SetupRequest {
    QString sourceFile;  // the course's file
    QString fileKey;     // its key
    // The new database (it must not exist) and the administrator's role.
    ServerAddress server;
    QString serverPassword;  // the administrator role's; empty: libpq's own ways
    // The administration password: the teacher login's password from now on.
    QString adminPassword;
    // Where the students' PCs connect from, as pg_hba.conf writes an address
    // ("samenet", "192.168.10.0/24").
    QString network = QStringLiteral("samenet");
    // The Tivalo.ini to write for the PCs; it must not exist yet.
    QString pcIni;
};

struct SetupResult {
    QStringList hbaLines;  // for pg_hba.conf, each beginning with "host "
    QStringList notes;     // what the administrator should know, in Russian
};

// Does it all, or leaves nothing behind on the server (the roles and the
// database made on the way are dropped again) and no INI file. false with a
// Russian text; a database or role that exists already is refused before
// anything is made.
bool setUpCourse(const SetupRequest& request, SetupResult* result, QString* error);

}  // namespace tb::classroom
