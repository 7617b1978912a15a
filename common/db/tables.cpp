#include "common/db/tables.h"

namespace tb {

QStringList textbookTables() {
    return {QStringLiteral("Glava"), QStringLiteral("Tema"),  QStringLiteral("Zadacha"),
            QStringLiteral("Test"),  QStringLiteral("Users"), QStringLiteral("Results"),
            QStringLiteral("Adm")};
}

QStringList textbookFields(const QString& table) {
    const QString t = table.toLower();
    if (t == QLatin1String("glava"))
        return {QStringLiteral("Nomer"), QStringLiteral("Nazvanie")};
    if (t == QLatin1String("tema") || t == QLatin1String("zadacha"))
        return {QStringLiteral("NomerGlavy"), QStringLiteral("Nomer"), QStringLiteral("Nazvanie"),
                QStringLiteral("File")};
    if (t == QLatin1String("test"))
        return {QStringLiteral("id"),      QStringLiteral("NomerGlavy"), QStringLiteral("Uroven"),
                QStringLiteral("Variant"), QStringLiteral("Nomer"),      QStringLiteral("Otvet")};
    if (t == QLatin1String("users"))
        return {QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("Pass")};
    if (t == QLatin1String("results"))
        return {QStringLiteral("id_name"), QStringLiteral("NomerGlavy"), QStringLiteral("Tur1"),
                QStringLiteral("Tur2"),    QStringLiteral("Tur3"),       QStringLiteral("Itog")};
    if (t == QLatin1String("adm"))
        return {QStringLiteral("admpass")};
    return {};
}

namespace {
// Tables without a key of their own use SQLite's rowid as the hidden row key.
// Whole-number fields are declared INTEGER; the data layer checks what is
// written into them. Indexes cover what the programs search: the chapter of
// topics, problems and questions, and a student's marks.
const char* const kSchema = R"SQL(
CREATE TABLE Glava (Nomer INTEGER, Nazvanie TEXT);
CREATE TABLE Tema (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT, File TEXT);
CREATE TABLE Zadacha (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT, File TEXT);
CREATE TABLE Test (id INTEGER PRIMARY KEY AUTOINCREMENT, NomerGlavy INTEGER, Uroven INTEGER,
                   Variant INTEGER, Nomer INTEGER, Otvet TEXT);
CREATE TABLE Users (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Pass TEXT);
CREATE TABLE Results (id_name INTEGER, NomerGlavy INTEGER, Tur1 INTEGER, Tur2 INTEGER,
                      Tur3 INTEGER, Itog INTEGER);
CREATE TABLE Adm (admpass TEXT);
CREATE INDEX idx_Tema_NomerGlavy ON Tema (NomerGlavy);
CREATE INDEX idx_Zadacha_NomerGlavy ON Zadacha (NomerGlavy);
CREATE INDEX idx_Test_Chapter ON Test (NomerGlavy, Uroven, Variant);
CREATE INDEX idx_Results_Student ON Results (id_name, NomerGlavy);
)SQL";
}  // namespace

QStringList attemptLogTables() {
    return {QStringLiteral("SchemaVersion"), QStringLiteral("Attempts"),
            QStringLiteral("AttemptAnswers")};
}

QStringList attemptLogDdl() {
    // Attempts: one row per finished test of a signed-in student. The key is
    // assigned by the program (the largest plus one, inside the writing
    // transaction), so no engine's own counter is needed. Kind is 'chapter'
    // or 'final'; the final test has no chapter, level, variant, pass or
    // mark. Taken is local time as "YYYY-MM-DD HH:MM:SS", which sorts as
    // text. Name keeps the student's name as it was, for a student deleted
    // later. AttemptAnswers: one row per question of an attempt, in the order
    // of the test; Given is NULL for a question left unanswered, Otvet the
    // right letter at the time.
    return {
        QStringLiteral("CREATE TABLE \"SchemaVersion\" (\"Version\" INTEGER)"),
        QStringLiteral(
            "CREATE TABLE \"Attempts\" (\"id\" INTEGER PRIMARY KEY, \"id_name\" INTEGER, "
            "\"Name\" TEXT, \"Taken\" TEXT, \"Kind\" TEXT, \"NomerGlavy\" INTEGER, "
            "\"Uroven\" INTEGER, \"Variant\" INTEGER, \"RightCount\" INTEGER, "
            "\"Total\" INTEGER, \"Percent\" INTEGER, \"Passed\" INTEGER, \"Mark\" INTEGER)"),
        QStringLiteral("CREATE TABLE \"AttemptAnswers\" (\"id_attempt\" INTEGER, \"Pos\" INTEGER, "
                       "\"id_test\" INTEGER, \"Given\" TEXT, \"Otvet\" TEXT)"),
        // A student's history; the statistics of a chapter; the answers of
        // an attempt (export) and of a question (statistics).
        QStringLiteral(
            "CREATE INDEX \"idx_Attempts_Student\" ON \"Attempts\" (\"id_name\", \"Taken\")"),
        QStringLiteral("CREATE INDEX \"idx_Attempts_Chapter\" ON \"Attempts\" (\"NomerGlavy\", "
                       "\"Uroven\")"),
        // The answers' indexes hold every field, so that reading the answers
        // of a question or of the whole log never goes back to the table.
        QStringLiteral("CREATE INDEX \"idx_AttemptAnswers_Attempt\" ON \"AttemptAnswers\" "
                       "(\"id_attempt\", \"Pos\", \"id_test\", \"Given\", \"Otvet\")"),
        QStringLiteral("CREATE INDEX \"idx_AttemptAnswers_Test\" ON \"AttemptAnswers\" "
                       "(\"id_test\", \"id_attempt\", \"Given\", \"Otvet\")"),
    };
}

QStringList textbookDdl() {
    QStringList out;
    for (const QString& st : QString::fromUtf8(kSchema).split(QLatin1Char(';')))
        if (!st.trimmed().isEmpty())
            out << st.trimmed();
    return out;
}

QStringList schemaStatements() {
    return textbookDdl() + attemptLogDdl();
}

}  // namespace tb
