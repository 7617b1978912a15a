/*
 * Checks and completes rows that are about to be stored, and chooses numbers for new questions.
 * The before-post rules may change the row they are given and answer with a verdict, where a
 * default one means post. The question rules turn the key fields into whole numbers first and then
 * query Test through the view's own connection, so their answer does not depend on which rows the
 * view has loaded.
 */
#include "editor/logic/rowrules.h"

#include <QDir>

#include "common/content/questionimport.h"
#include "common/course/answers.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"

namespace editor {

namespace {
const QString kNomer = QStringLiteral("Nomer");
const QString kNomerGlavy = QStringLiteral("NomerGlavy");
const QString kUroven = QStringLiteral("Uroven");
const QString kVariant = QStringLiteral("Variant");
const QString kOtvet = QStringLiteral("Otvet");

// Surrounding spaces are allowed: " 3 " gives 3, while an empty text, "3a" and "2.5" fail. A
// failure leaves 0 in *value, so callers must go by the result.
bool whole(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}
}  // namespace

QString RowRules::noChapterMessage() {
    return QStringLiteral("Добавьте хотябы одну главу!");
}

QString RowRules::outsideFolderMessage(const QString& programFolder) {
    return QStringLiteral(
               "Файл страницы должен лежать в папке программы (%1) или во вложенной папке. "
               "Путь к выбранному файлу не сохранён.")
        .arg(QDir::toNativeSeparators(programFolder));
}

QString RowRules::duplicateMessage(const QString& chapter, const QString& level,
                                   const QString& variant, const QString& number) {
    // The markers follow the order of the arguments, not of the sentence: chapter 2, level 1,
    // variant 3, number 7 reads "Вопрос 7 уровня 1, варианта 3 главы 2".
    return QStringLiteral(
               "Вопрос %4 уровня %2, варианта %3 главы %1 уже есть. Дайте вопросу "
               "другой номер.")
        .arg(chapter, level, variant, number);
}

PostVerdict RowRules::contentBeforePost(tb::Dataset& row, int chapterCount) {
    // A list of 4 rows gives 5. Only an empty number is filled in; a typed one is not compared
    // with the other rows here.
    if (row.fieldText(kNomer).isEmpty())
        row.setFieldText(kNomer, QString::number(row.recordCount() + 1));
    if (chapterCount == 0)
        return {false, true, noChapterMessage()};
    return {};
}

PostVerdict RowRules::questionBeforePost(tb::Dataset& row) {
    const QString given = row.fieldText(kOtvet);
    if (!given.isEmpty()) {
        const QString letter = tb::normalizeAnswerLetter(given);
        if (letter.isEmpty())
            return {false, false, tb::answerLetterMessage(given)};
        // Written back only when normalizing changed it; if the row does not take the letter,
        // posting is refused with the row's own error.
        if (letter != given && !row.setFieldText(kOtvet, letter))
            return {false, false, row.error()};
    }

    qint64 chapter = 0, level = 0, variant = 0, number = 0;
    if (!whole(row.fieldText(kNomerGlavy), &chapter) || !whole(row.fieldText(kUroven), &level) ||
        !whole(row.fieldText(kVariant), &variant) || !whole(row.fieldText(kNomer), &number))
        return {};  // an incomplete row has no page to share
    QString sql = QStringLiteral(
        "SELECT COUNT(*) FROM Test WHERE NomerGlavy = ? AND Uroven = ? AND Variant = ? AND "
        "Nomer = ?");
    qint64 id = 0;
    // A stored row being edited must not count as its own duplicate: without the id condition,
    // saving it with its number unchanged would find one match and be refused. A new row has
    // nothing to leave out.
    const bool stored = row.state() == tb::Dataset::State::Edit && whole(row.fieldText("id"), &id);
    if (stored)
        sql += QStringLiteral(" AND id <> ?");
    tb::Statement st = row.connection()->prepare(sql);
    st.bind(1, chapter);
    st.bind(2, level);
    st.bind(3, variant);
    st.bind(4, number);
    if (stored)
        st.bind(5, id);
    // COUNT(*) gives a row even when nothing matches, so no row means the query failed, and an
    // unchecked number is not let through.
    if (!st.next()) {
        const QString error = st.error().isEmpty() ? row.connection()->error() : st.error();
        return {false, false, QStringLiteral("Не удалось проверить номер вопроса: %1").arg(error)};
    }
    if (st.value(0).toLongLong() > 0)
        return {false, false,
                duplicateMessage(QString::number(chapter), QString::number(level),
                                 QString::number(variant), QString::number(number))};
    return {};
}

QString RowRules::nextFreeNumber(tb::Dataset& questions, const QString& chapter,
                                 const QString& level, const QString& variant) {
    qint64 c = 0, l = 0, v = 0, n = 0;
    if (!whole(chapter, &c) || !whole(level, &l) || !whole(variant, &v))
        return QString();
    // The helper's error text is not asked for; a caller that wants the reason reads it from the
    // connection, as prepareQuestionCopy does.
    if (!tb::nextFreeQuestionNumber(*questions.connection(), c, l, v, &n, nullptr))
        return QString();
    return QString::number(n);
}

QString RowRules::newQuestionNumber(tb::Dataset& questions, const QString& chapter) {
    // With 4 rows the search starts at 5; if 5, 6 and 8 are in use, it moves to 6, then 7, and
    // stops at 8 with 7 as the result.
    qint64 number = questions.recordCount() + 1;
    qint64 c = 0;
    if (!whole(chapter, &c))
        return QString::number(number);
    // DISTINCT because levels and variants of a chapter can repeat a number; the loop below relies
    // on the ascending order to recognise a gap.
    tb::Statement st = questions.connection()->prepare(
        QStringLiteral("SELECT DISTINCT Nomer FROM Test WHERE NomerGlavy = ? AND Nomer >= ? "
                       "ORDER BY Nomer"));
    st.bind(1, c);
    st.bind(2, number);
    // Numbers in use from the count on, in order: the first gap is free. A
    // failed read leaves the count; the check before storing still refuses a
    // number in use.
    while (st.next()) {
        const qint64 used = st.value(0).toLongLong();
        if (used > number)
            break;
        if (used == number)
            ++number;
    }
    return QString::number(number);
}

}  // namespace editor
