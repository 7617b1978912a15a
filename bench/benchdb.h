#pragma once
// A generated school for the data benchmarks: students with three marks
// rows each, in one encrypted file.
#include <QString>

#include "common/db/connection.h"
#include "common/db/schema.h"

namespace benchdb {

// Makes the file at path with students 1..students, each with marks rows
// for chapters 1 to 3. Ends the benchmark program on any failure: there is
// nothing to measure without it.
inline void makeSchool(const QString& path, const QString& key, int students) {
    QString error;
    if (!tb::createDatabase(path, key, &error))
        qFatal("%s", qPrintable(error));
    tb::Connection c;
    c.setDatabase(path, key);
    if (!c.open() || !c.begin())
        qFatal("%s", qPrintable(c.error()));
    tb::Statement u = c.prepare("INSERT INTO Users (id, Name, Pass) VALUES (?1, ?2, '')");
    tb::Statement r = c.prepare(
        "INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, Itog) VALUES (?1, ?2, 3, 4, 4)");
    for (int id = 1; id <= students; ++id) {
        u.bind(1, id);
        u.bind(2, QString("Студент %1").arg(id));
        u.exec();
        u.reset();
        for (int ch = 1; ch <= 3; ++ch) {
            r.bind(1, id);
            r.bind(2, ch);
            r.exec();
            r.reset();
        }
    }
    if (!c.commit())
        qFatal("%s", qPrintable(c.error()));
}

}  // namespace benchdb
