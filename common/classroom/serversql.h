#pragma once

// The SQL that makes a course's database safe to share with students' PCs:
// the tables only the server's functions use, the functions themselves, and
// the grants. Run in the course's database as its owner role, once the
// textbook's tables are there and owned by it.

#include <QString>
#include <QStringList>

#include "common/classroom/classroom.h"

namespace tb::classroom {

// Sign-in guessing: after kFreeTries wrong passwords for one student (since
// the last right one, within the last hour) every further try waits
// kFirstWaitSeconds, doubling with each wrong try, at most kMaxWaitSeconds.
inline constexpr int kFreeTries = 5;
inline constexpr int kFirstWaitSeconds = 30;
inline constexpr int kMaxWaitSeconds = 900;
// A signed-in student's session, and how long a drawn test can be graded.
inline constexpr int kSessionHours = 12;
inline constexpr int kDrawHours = 24;

// Everything the course's owner runs, in order: tables, functions, grants.
// nameCollation: a collation that folds Cyrillic letters for the
// registration's name check ("und-x-icu" where the server has ICU), or
// empty for the database's own.
QStringList courseSql(const CourseRoles& roles, const QString& nameCollation);

// The grading helpers alone (answer letter, percentage, pass, mark), for
// checking them against the reader's rules.
QStringList gradingRulesSql();

}  // namespace tb::classroom
