#pragma once

#include <QString>
#include <QStringList>

// The teacher's content commands of textbook-db: importing a question bank
// into a chapter and checking a whole course. Each takes the arguments after
// its own name and the database password, and returns the exit code.
namespace tbtool {

// import-questions DB FILE --chapter N [--level L] [--variant V]
//                  [--skip-invalid] [--replace-pages] [--folder DIR]
int importQuestions(const QStringList& args, const QString& key);
// check DB [--folder DIR]
int checkCourse(const QStringList& args, const QString& key);

QString contentUsage();

}  // namespace tbtool
