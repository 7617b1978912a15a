#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tb {

// The one template of a question page, for the import and for the page made
// from a form: UTF-8, the course's stylesheet when it has one, the question
// and its options lettered A) to E). Every text is written escaped and the
// page carries a policy that forbids scripts, so whatever a bank holds is
// shown as text and never run.
struct QuestionPage {
    QString title;        // the document's title
    QString text;         // the question, plain text; "\n" breaks the line
    QStringList options;  // at most five, plain text
};

// The page as bytes. stylesheetHref is the link to the course's stylesheet
// relative to the page's folder, empty when the course has none.
QByteArray renderQuestionPage(const QuestionPage& page, const QString& stylesheetHref);

// Reads back the text and options of a page in this template's form (the
// course's own question pages share it). Only a page whose question and
// options are plain text (line breaks and entities at most) is read, so that
// writing it again from the form loses nothing; false otherwise.
bool parseQuestionPage(const QByteArray& html, QuestionPage* page);

// "Глава 1. Тест: уровень 2, вариант 3, вопрос 4", as the course's own
// question pages are titled.
QString questionPageTitle(const QString& chapter, const QString& level, const QString& variant,
                          const QString& number);

// The course's stylesheet: "Данные/style.css" in the program folder, when it
// exists. The link from a question page's folder ("Данные/3. Тесты/<n>/") to
// it, or empty text when there is none.
QString questionStylesheetHref(const QString& programFolder);

// The same escaping as the pages use: & < > " ' as entities.
QString escapeHtml(const QString& text);

// Writes bytes to path whole or not at all (a temporary file renamed into
// place). An existing file is replaced. false with *error on failure.
bool writeFileWhole(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace tb
