#pragma once

#include <QString>
#include <QStringList>

// textbook-db export-results <db> <file.xlsx|file.csv>: the journal (every
// student's marks and the attempt log) to a workbook or a CSV file. args are
// the words after the command's name. Returns the process's exit code.
int exportResultsCommand(const QStringList& args, const QString& key);
// Its usage line, as the tool's usage lists it.
QString exportResultsUsage();
