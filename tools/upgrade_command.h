#pragma once

#include <QString>
#include <QStringList>

// textbook-db upgrade <db>: adds the attempt log to a textbook made before
// it. The programs never change a database's tables themselves; this is one
// of the ways the log comes (with create, and the editor's question after
// the administration password). args are the words after the command's
// name. Returns the process's exit code.
int upgradeCommand(const QStringList& args, const QString& key);
// Its usage line, as the tool's usage lists it.
QString upgradeUsage();
