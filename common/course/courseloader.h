#pragma once

#include <QJsonObject>
#include <QString>

namespace tb {

class Connection;

// Adds the rows of readable course data (demo/course.json: chapters, topics,
// problems, questions, students with their marks, the administration
// password) to an open textbook database, in one transaction. Passwords are
// stored through PasswordHash, answers as their letter (normalizeAnswerLetter);
// an answer that is no letter fails the load with a message naming the
// question. On failure nothing is added.
bool loadCourse(Connection& c, const QJsonObject& course, QString* error);

}  // namespace tb
