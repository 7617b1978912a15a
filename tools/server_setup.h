#pragma once

#include <QString>
#include <QStringList>

// textbook-db server-setup: a course from its file onto a school's server,
// with the roles, grants and functions that keep marks, answers and
// passwords out of the students' reach, and the PCs' Tivalo.ini.
int serverSetupCommand(const QStringList& args);
QString serverSetupUsage();
