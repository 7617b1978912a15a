// The window in which the teacher writes a page, driven by keys: typing
// updates the preview, saving writes the page and its source, the page opens
// again as its source; undo, find, pictures and the warning on close.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "common/content/pagesource.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "editor/windows/pagewindow.h"
#include "support/widgets.h"

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Types text key by key, as a teacher would: QTest's own typing knows only
// ASCII.
void type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(w, Qt::Key_Return);
        } else if (c.unicode() < 128) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

// The page the preview shows, once it has been loaded.
QString previewHtml(editor::PageWindow* w) {
    auto* viewer = tbtest::child<tb::PageViewer>(w, "wbPreview");
    QString html;
    bool done = false;
    viewer->view()->page()->toHtml([&](const QString& h) {
        html = h;
        done = true;
    });
    QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return html;
}

// Watches the preview from before the typing: done once a page given
// after the typing is shown.
class PreviewWatch {
public:
    explicit PreviewWatch(editor::PageWindow* w) {
        QObject::connect(w, &editor::PageWindow::previewUpdated, &guard_, [this] {
            ++updates_;
            shown_ = false;
        });
        QObject::connect(w, &editor::PageWindow::previewShown, &guard_,
                         [this] { shown_ = updates_ > 0; });
    }
    int updates() const { return updates_; }
    bool wait() {
        QDeadlineTimer deadline(20000);
        while (!shown_ && !deadline.hasExpired())
            QTest::qWait(5);
        return shown_;
    }

private:
    QObject guard_;
    int updates_ = 0;
    bool shown_ = false;
};

}  // namespace

class TstPageWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString folder;
    QString page;

    editor::PageWindow* open(const QString& path, const QString& title = "Производная") {
        auto* w = new editor::PageWindow(folder, path, title);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w;
    }

public:
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    void initTestCase() {
        folder = dir.path();
        page = folder + "/Данные/1. Теория/2/t1.htm";
        QVERIFY(QDir().mkpath(QFileInfo(page).absolutePath()));
    }

    // A page not written yet: the template with the row's title, previewed;
    // typing makes the preview again; Ctrl+S writes the page and its source;
    // opening it again opens the source.
    void writeSaveReopen() {
        auto* w = open(page);
        QVERIFY(w);
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        auto* status = tbtest::child<QLabel>(w, "lblStatus");
        QVERIFY(text && status);
        QVERIFY(w->isMarkdown());
        QVERIFY(text->toPlainText().startsWith("# Производная\n"));
        QVERIFY(text->document()->isModified());
        QVERIFY(status->text().contains("Ещё не сохранена"));
        QVERIFY(!QFile::exists(page));

        PreviewWatch preview(w);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        type(text, "# Касательная\n\nУгол: $\\tg\\alpha = f'(x_0)$, где ");
        // Typing makes no preview of its own: one comes after the pause.
        QCOMPARE(preview.updates(), 0);
        QVERIFY(preview.wait());
        // One page for the whole typing of some fifty keys (given again when
        // the engine dropped it for a page it was still loading), not one a
        // key.
        QVERIFY2(preview.updates() < 5, qPrintable(QString::number(preview.updates())));
        auto* viewer = tbtest::child<tb::PageViewer>(w, "wbPreview");
        QCOMPARE(viewer->documentTitle(), QString("Касательная"));
        const QString shown = previewHtml(w);
        QVERIFY2(shown.contains("class=\"katex\""), qPrintable(shown.left(500)));
        // More text under the same heading: the page shown takes the new
        // body in place.
        PreviewWatch more(w);
        type(text, "$\\beta^3$");
        QVERIFY(more.wait());
        QVERIFY(previewHtml(w).contains(
            "<annotation encoding=\"application/x-tex\">\\beta^3</annotation>"));
        QCOMPARE(viewer->documentTitle(), QString("Касательная"));

        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(page));
        const QString source = tb::sourcePathFor(page);
        QCOMPARE(QString::fromUtf8(readFile(source)), text->toPlainText());
        const QByteArray html = readFile(page);
        QVERIFY(html.contains("<title>Касательная</title>"));
        QVERIFY(html.contains("class=\"katex\""));
        QVERIFY(!html.contains("<script"));
        QVERIFY(QFile::exists(folder + "/Данные/katex/katex.min.css"));
        QVERIFY(!text->document()->isModified());
        QVERIFY(status->text().startsWith("Сохранено."));
        // Saved: closing asks nothing.
        {
            tb::Dialogs::Script script;
            QVERIFY(w->close());
            QVERIFY(script.calls().empty());
        }

        auto* again = open(page, "другое");
        QVERIFY(again);
        QVERIFY(again->isMarkdown());
        QCOMPARE(tbtest::child<QPlainTextEdit>(again, "edSource")->toPlainText(),
                 QString::fromUtf8(readFile(source)));
        QVERIFY(!tbtest::child<QPlainTextEdit>(again, "edSource")->document()->isModified());
        again->close();
    }

    // The first page of a new chapter: its folder is made when it is saved.
    void newPageInANewFolder() {
        const QString path = folder + "/Данные/1. Теория/7/t1.htm";
        auto* w = open(path, "Новая глава");
        QVERIFY(w);
        QTest::keyClick(tbtest::child<QPlainTextEdit>(w, "edSource"), Qt::Key_S,
                        Qt::ControlModifier);
        QVERIFY(readFile(path).contains("<title>Новая глава</title>"));
        QVERIFY(QFile::exists(tb::sourcePathFor(path)));
        QVERIFY(w->close());
    }

    // A TeX error shows in the status with its line and in the preview in
    // its place; the page is saved anyway.
    void formulaErrorDoesNotStopSaving() {
        const QString path = folder + "/Данные/1. Теория/2/t2.htm";
        auto* w = open(path);
        QVERIFY(w);
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        PreviewWatch preview(w);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        type(text, "# Ошибка\n\nформула $\\frac{1}{$ здесь");
        QVERIFY(preview.wait());
        const QString status = tbtest::child<QLabel>(w, "lblStatus")->text();
        QVERIFY2(status.contains("Ошибок в формулах: 1. строка 3: Ошибка в формуле"),
                 qPrintable(status));
        QVERIFY(previewHtml(w).contains("formula-error"));
        QTest::mouseClick(tbtest::child<QPushButton>(w, "btnSave"), Qt::LeftButton);
        QVERIFY(readFile(path).contains("formula-error"));
        QVERIFY(QFile::exists(tb::sourcePathFor(path)));
        w->close();
    }

    // A page that has only its HTML opens as HTML and is saved as written,
    // without a source.
    void htmlPageStaysHtml() {
        const QString path = folder + "/Данные/old.htm";
        writeFile(path, "<html><head><title>Старая</title></head><body><p>текст</p></body></html>");
        auto* w = open(path);
        QVERIFY(w);
        QVERIFY(!w->isMarkdown());
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        QVERIFY(text->toPlainText().contains("<p>текст</p>"));
        QVERIFY(!text->document()->isModified());
        text->moveCursor(QTextCursor::End);
        type(text, "<!-- правка -->");
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(readFile(path).endsWith("</html><!-- правка -->"));
        QVERIFY(!QFile::exists(tb::sourcePathFor(path)));
        w->close();
    }

    // A file that cannot be read as it is opens for reading only: saving
    // would write over what it holds.
    void unreadableFilesAreNotWrittenOver_data() {
        QTest::addColumn<QString>("file");  // written; the page is the .htm beside it
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::newRow("source not UTF-8")
            << "r1.md" << QByteArray("# \xcf\xf0\n") << "текст не в кодировке UTF-8";
        QTest::newRow("page in Windows-1251")
            << "r2.htm"
            << QByteArray(
                   "<html><head><meta charset=\"windows-1251\"></head><body>\xcf\xf0\xe8"
                   "</body></html>")
            << "не в UTF-8";
    }
    void unreadableFilesAreNotWrittenOver() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        const QString path = folder + "/Данные/" + file;
        writeFile(path, bytes);
        const QString page = folder + "/Данные/" + QFileInfo(file).completeBaseName() + ".htm";
        auto* w = open(page);
        QVERIFY(w);
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        QVERIFY2(tbtest::child<QLabel>(w, "lblStatus")->text().contains(status),
                 qPrintable(tbtest::child<QLabel>(w, "lblStatus")->text()));
        QVERIFY(text->isReadOnly());
        QVERIFY(!tbtest::child<QPushButton>(w, "btnSave")->isEnabled());
        if (file.endsWith(".htm"))
            QVERIFY(text->toPlainText().contains("При"));
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(QFile::exists(page), file.endsWith(".htm"));
        tb::Dialogs::Script script;
        QVERIFY(w->close());
        QVERIFY(script.calls().empty());
    }

    // Undo takes the typing back; find selects the next match from the
    // cursor, and from the top once more.
    void undoAndFind() {
        const QString path = folder + "/Данные/u.htm";
        auto* w = open(path);
        QVERIFY(w);
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        const QString before = text->toPlainText();
        text->moveCursor(QTextCursor::End);
        type(text, "лишнее");
        QVERIFY(text->toPlainText().endsWith("лишнее"));
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), before);
        QTest::mouseClick(tbtest::child<QPushButton>(w, "btnRedo"), Qt::LeftButton);
        QVERIFY(text->toPlainText().endsWith("лишнее"));

        QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
        auto* find = tbtest::child<QLineEdit>(w, "edFind");
        QVERIFY(find->hasFocus());
        type(find, "формула");
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(text->textCursor().selectedText(), QString("Формула"));
        const int first = text->textCursor().position();
        QTest::keyClick(text, Qt::Key_F3);
        QVERIFY(text->textCursor().position() > first);
        QTest::keyClick(text, Qt::Key_F3);
        QCOMPARE(text->textCursor().position(), first);  // from the top again
        // Enter on the focused button finds again, as a click does.
        auto* next = tbtest::child<QPushButton>(w, "btnFindNext");
        next->setFocus();
        const int cursorBefore = text->textCursor().position();
        QTest::keyClick(next, Qt::Key_Return);
        QVERIFY(text->textCursor().position() != cursorBefore);
        find->setText("нет такого");
        QTest::keyClick(find, Qt::Key_Return);
        QVERIFY(tbtest::child<QLabel>(w, "lblStatus")->text().contains("Не найдено"));
        tb::Dialogs::Script script;
        script.answerConfirm(true);
        QVERIFY(w->close());
    }

    // A picture chosen is copied into the page's folder and linked at the
    // cursor.
    void pictureCopiedAndLinked() {
        const QString path = folder + "/Данные/1. Теория/2/p.htm";
        writeFile(folder + "/рисунки/график 1.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
        auto* w = open(path);
        QVERIFY(w);
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        text->moveCursor(QTextCursor::End);
        {
            tb::Dialogs::Script script;
            script.answerOpenFile(folder + "/рисунки/график 1.svg");
            QTest::mouseClick(tbtest::child<QPushButton>(w, "btnPicture"), Qt::LeftButton);
            QCOMPARE(script.calls().size(), size_t(1));
            QCOMPARE(script.calls()[0].text, QFileInfo(path).absolutePath());
        }
        QVERIFY(text->toPlainText().endsWith("![график 1](<график 1.svg>)"));
        QVERIFY(QFile::exists(folder + "/Данные/1. Теория/2/график 1.svg"));
        const tb::RenderedPage rendered = tb::renderMarkdownPage(
            text->toPlainText(), tb::pagePlace(path), *std::make_unique<tb::FormulaRenderer>());
        QVERIFY(
            rendered.html.contains("<img src=\"%D0%B3%D1%80%D0%B0%D1%84%D0%B8%D0%BA%201.svg\"") ||
            rendered.html.contains("<img src=\"график%201.svg\""));
        tb::Dialogs::Script script;
        script.answerConfirm(true);
        QVERIFY(w->close());
    }

    // A picture dropped onto the text is copied and linked where it fell;
    // a file that is no picture is left to the text field.
    void pictureDropped() {
        const QString path = folder + "/Данные/1. Теория/2/d.htm";
        writeFile(folder + "/рисунки/схема.png", "png");
        auto* w = open(path);
        QVERIFY(w);
        auto* text = tbtest::child<QPlainTextEdit>(w, "edSource");
        text->setPlainText("до\n\nпосле");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder + "/рисунки/схема.png")});
        const QPoint at =
            text->cursorRect(QTextCursor(text->document()->findBlockByNumber(1))).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(text->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(text->viewport(), &drop);
        QCOMPARE(text->toPlainText(), QString("до\n![схема](<схема.png>)\nпосле"));
        QCOMPARE(readFile(folder + "/Данные/1. Теория/2/схема.png"), QByteArray("png"));
        tb::Dialogs::Script script;
        script.answerConfirm(true);
        QVERIFY(w->close());
    }

    // Closing with unsaved text asks first; No keeps the window and the
    // text, Yes closes without writing.
    void closeWarnsOfUnsavedText() {
        const QString path = folder + "/Данные/c.htm";
        auto* w = open(path);
        QVERIFY(w);
        QPointer<editor::PageWindow> alive(w);
        {
            tb::Dialogs::Script script;
            script.answerConfirm(false);
            QVERIFY(!w->close());
            QCOMPARE(script.calls().size(), size_t(1));
            QVERIFY(script.calls()[0].text.contains("не сохранён"));
        }
        QVERIFY(w->isVisible());
        {
            tb::Dialogs::Script script;
            script.answerConfirm(true);
            QVERIFY(w->close());
        }
        QTRY_VERIFY(alive.isNull());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(tb::sourcePathFor(path)));
    }

    // A page made from Markdown prints with its formulas typeset in KaTeX's
    // fonts from the course's own folder, as the reader prints it.
    void printedPageShowsFormulas() {
        const QString path = folder + "/Данные/1. Теория/2/print.htm";
        tb::FormulaRenderer katex;
        const tb::RenderedPage page =
            tb::renderMarkdownPage("# Печать\n\n$$\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1$$\n",
                                   tb::pagePlace(path), katex);
        QString error;
        QVERIFY2(tb::layKatexFiles(folder + "/Данные", &error), qPrintable(error));
        QVERIFY(tb::writePageFiles(path, page.html, nullptr, &error));
        tb::PageViewer viewer(folder);
        viewer.resize(600, 400);
        viewer.show();
        QSignalSpy loaded(&viewer, &tb::PageViewer::navigateComplete);
        viewer.showPage(path);
        QVERIFY(loaded.wait(20000));
        const QString pdf = dir.filePath("print.pdf");
        QSignalSpy printed(viewer.view()->page(), &QWebEnginePage::pdfPrintingFinished);
        viewer.view()->page()->printToPdf(pdf);
        QVERIFY(printed.wait(20000));
        QVERIFY(printed.first().at(1).toBool());
        QProcess fonts;
        fonts.start("pdffonts", {pdf});
        QVERIFY(fonts.waitForFinished(20000));
        const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
        QVERIFY2(list.contains("KaTeX_Main") && list.contains("KaTeX_Math"), qPrintable(list));
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains("sin") && !words.contains("\\frac"), qPrintable(words));
    }

    // Every control of the window has a Russian accessible name.
    void controlsHaveRussianNames() {
        auto* w = open(folder + "/Данные/a.htm");
        QVERIFY(w);
        for (const char* name : {"edSource", "wbPreview", "btnSave", "btnUndo", "btnRedo",
                                 "btnPicture", "edFind", "btnFindNext", "lblStatus"}) {
            auto* c = tbtest::child<QWidget>(w, name);
            QVERIFY(c);
            static const QRegularExpression cyrillic("^[А-Яа-яЁё][А-Яа-яЁё ]+$");
            QVERIFY2(cyrillic.match(c->accessibleName()).hasMatch(), name);
        }
        tb::Dialogs::Script script;
        script.answerConfirm(true);
        w->close();
    }
};

QTEST_MAIN(TstPageWindow)
#include "tst_pagewindow.moc"
