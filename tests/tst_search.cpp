// The textbook search without windows: words and stems, the query, reading
// pages in their encoding, and the index over a small course.

#include <QDateTime>
#include <QFile>
#include <QtTest>

#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/search/searchindex.h"
#include "common/search/searchtext.h"
#include "support/fixture.h"

using tb::SearchPage;

// The index tests share one path: course() writes a folder, pagesOf() lists its pages from the
// database, SearchIndex::update() reads them into an index file, and find() turns the hits into
// short names. Only the stemmer is shared between tests; folders and indexes are made anew in
// each.
class TstSearch : public QObject {
    Q_OBJECT

    tb::WordStemmer stemmer;

    // Folding comes first, because the stemmer is to see one spelling of a word: lower case, е for
    // ё, no stress marks and no soft hyphens.
    QString stemOf(const QString& word) { return stemmer.stem(tb::foldWord(word)); }

    // A small course: two chapters, topics and problems, the dictionary, and
    // a question page whose words must never be found.
    std::unique_ptr<tbtest::ProgramFolder> course() {
        // A null pointer means that some step failed, so callers check the result before using it.
        // The folder lives as long as the pointer does.
        auto f = std::make_unique<tbtest::ProgramFolder>();
        if (!f->isValid())
            return nullptr;
        // Each step runs only if the ones before it succeeded; after a failure the rest is passed
        // over and null is returned.
        bool ok = f->exec(
            "INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы'), "
            "(2, 'Производная')");
        // Two topics with pages, one whose file is never written, one pointing at a question page
        // and one leading out of the folder through "..". The last two must be refused when pages
        // are collected, the missing file only when pages are read.
        ok = ok && f->exec(
                       "INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                       "(1, 1, 'Предел', ?1), (2, 1, 'Производная', ?2), "
                       "(2, 2, 'Без файла', ?3), (2, 3, 'Вопрос', ?4), (2, 4, 'Вовне', ?5)",
                       {QStringLiteral("\\Данные\\1. Теория\\1\\t1.htm"),
                        QStringLiteral("\\Данные\\1. Теория\\2\\t1.htm"),
                        QStringLiteral("\\Данные\\1. Теория\\2\\нет.htm"),
                        QStringLiteral("\\Данные\\3. Тесты\\2\\V1.1.1.htm"),
                        QStringLiteral("\\..\\outside.htm")});
        ok = ok && f->exec(
                       "INSERT INTO Zadacha (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                       "(2, 1, 'Сложная функция', ?1)",
                       {QStringLiteral("\\Данные\\2. Задачи\\2\\z1.htm")});
        // writePage() returns the path of the page, and an empty one counts as a failure.
        ok = ok && !f->writePage(QStringLiteral("\\Данные\\1. Теория\\1\\t1.htm"),
                                 QStringLiteral("Предел последовательности"),
                                 QStringLiteral("<p>Число называют пределом, если…</p>"))
                        .isEmpty();
        // The words AND, OR and NOT stand on this page so that a search can show them being
        // matched as ordinary words. ЁМКОЕ in capitals serves the tests of case and of ё.
        ok = ok && !f->writePage(QStringLiteral("\\Данные\\1. Теория\\2\\t1.htm"),
                                 QStringLiteral("Производная функции"),
                                 QStringLiteral("<p>Производной функции называют предел "
                                                "отношения приращений. Её ЁМКОЕ "
                                                "определение &laquo;AND&raquo; OR NOT.</p>"))
                        .isEmpty();
        ok = ok && !f->writePage(QStringLiteral("\\Данные\\2. Задачи\\2\\z1.htm"),
                                 QStringLiteral("Задача о сложной функции"),
                                 QStringLiteral("<p>Найдите производную сложной функции.</p>"))
                        .isEmpty();
        // No table row names the dictionary, yet the tests expect it among the pages, so the
        // collector has to find it by its place in the folder.
        ok = ok && !f->writePage(QStringLiteral("\\Данные\\4. Словарь\\Словарь.htm"),
                                 QStringLiteral("Словарь"),
                                 QStringLiteral("<dl><dt>Ёмкость</dt><dd>объём сосуда</dd></dl>"))
                        .isEmpty();
        // The page really is written, so when its words are not found the reason is that it was
        // refused, not that the file is missing.
        ok = ok && !f->writePage(QStringLiteral("\\Данные\\3. Тесты\\2\\V1.1.1.htm"),
                                 QStringLiteral("Вопрос"),
                                 QStringLiteral("<p>Ответ: тангенс наклона касательной.</p>"))
                        .isEmpty();
        // The explicit move is needed: the result of a conditional expression is not moved by
        // itself, and a unique_ptr cannot be copied.
        return ok ? std::move(f) : nullptr;
    }

    // A failure is only logged, and the list goes back as far as it was filled; the comparison in
    // the test then fails, with the warning as its explanation. The refused count is optional.
    QVector<SearchPage> pagesOf(tbtest::ProgramFolder& f, int* refused = nullptr) {
        auto db = f.connection();
        QVector<SearchPage> pages;
        int r = 0;
        QString error;
        if (!db->open() || !tb::collectSearchPages(*db, f.path(), &pages, &r, &error))
            qWarning("collect: %s %s", qPrintable(db->error()), qPrintable(error));
        if (refused)
            *refused = r;
        return pages;
    }

    // File names of the hits, best first.
    QStringList find(const tb::SearchIndex& index, const QString& text) {
        // An error comes back as a list entry of its own, so it equals no expected list, not even
        // the empty one, and its text shows in the failure.
        QString error;
        const auto hits = index.search(tb::SearchQuery::parse(text, stemmer), 20, &error);
        if (!error.isEmpty())
            return {QStringLiteral("error: ") + error};
        QStringList names;
        // The folder is part of the name because two pages are called t1.htm: they come out as
        // 1/t1.htm and 2/t1.htm.
        for (const tb::SearchHit& h : hits)
            names << QFileInfo(h.page.path).dir().dirName() + QLatin1Char('/') +
                         QFileInfo(h.page.path).fileName();
        return names;
    }

private slots:
    // Qt Test calls this before the other tests and skips them if it fails, so a missing stemmer
    // gives one clear failure in place of dozens.
    void initTestCase() { QVERIFY(stemmer.isValid()); }

    // ------------------------------------------------------------ words

    void sameStem_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("ending") << "производной"
                                << "производная";
        QTest::newRow("case") << "ПРОИЗВОДНАЯ"
                              << "производную";
        QTest::newRow("yo") << "Ёмкость"
                            << "емкости";
        // U+0301 is a combining accent that textbooks put over the stressed vowel; it must not
        // split the word or change its stem.
        QTest::newRow("stress accent") << QStringLiteral("прое\u0301кция") << "проекция";
        // U+00AD marks a possible hyphenation point inside the word and is invisible unless a line
        // breaks there.
        QTest::newRow("soft hyphen") << QStringLiteral("диффе\u00ADренциал") << "дифференциала";
        QTest::newRow("latin") << "Functions"
                               << "function";
    }
    void sameStem() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // The two stems are compared with each other, not with a fixed text, so the test does not
        // depend on what the stem looks like.
        QCOMPARE(stemOf(a), stemOf(b));
    }

    void splitWords() {
        const QString text = QStringLiteral("Ряд «Тейлора»: f(x) = 2x, про\u00ADизводная-й.");
        QStringList folded;
        // Joins the folded word with the slice of the original that start and length point at.
        // Those count in the original text: производная with its soft hyphen covers 12 characters
        // there but folds to 11. Marking words in an excerpt needs these original positions.
        for (const tb::TextWord& w : tb::splitWords(text))
            folded << w.folded + QLatin1Char('@') + text.mid(w.start, w.length);
        // A digit and a letter side by side stay one word, 2x, while brackets, quotes, the equals
        // sign and the hyphen separate words.
        QCOMPARE(folded, QStringList({"ряд@Ряд", "тейлора@Тейлора", "f@f", "x@x", "2x@2x",
                                      QStringLiteral("производная@про\u00ADизводная"), "й@й"}));
        // "й" is a letter of its own, not an accented "и".
        QCOMPARE(tb::foldWord(QStringLiteral("Йод")), QStringLiteral("йод"));
    }

    // ------------------------------------------------------------ the query

    void queryIsPlainWords_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stems");
        QTest::newRow("quotes") << "\"производная\"" << QStringList{"производн"};
        // Operators in capitals become lower-case words like any other, and their order is kept.
        QTest::newRow("operators") << "предел OR NOT производная AND"
                                   << QStringList{"предел", "or", "not", "производн", "and"};
        // Signs only separate words: пре*дел gives two words, the minus excludes nothing, and
        // title: selects no column but adds the word titl, the stem of title.
        QTest::newRow("syntax") << "(пре*дел) -функция NEAR/2 title:x ^a"
                                << QStringList{"пре", "дел",  "функц", "near",
                                               "2",   "titl", "x",     "a"};
        // Three forms of one word give a single stem, so repeating a word does not change the
        // query.
        QTest::newRow("repeated") << "функция функции Функцию" << QStringList{"функц"};
        // Nothing is left to search for, and the match expression is then empty too.
        QTest::newRow("symbols only") << "\"*-:()^\"" << QStringList{};
    }
    void queryIsPlainWords() {
        QFETCH(QString, typed);
        QFETCH(QStringList, stems);
        const tb::SearchQuery q = tb::SearchQuery::parse(typed, stemmer);
        QCOMPARE(q.stems(), stems);
        QStringList quoted;
        // Each stem stands in double quotes with spaces between, as in "предел" "or" "not", so the
        // full-text engine takes it as a plain string and not as an operator.
        for (const QString& s : stems)
            quoted << QLatin1Char('"') + s + QLatin1Char('"');
        QCOMPARE(q.matchExpression(), quoted.join(QLatin1Char(' ')));
    }

    // ------------------------------------------------------------ pages

    void decodePage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString word = QStringLiteral("Ёмкость");
        // The same word in windows-1251, so the rows below share one expected text whatever the
        // encoding.
        const QByteArray cp1251("\xA8\xEC\xEA\xEE\xF1\xF2\xFC");
        QTest::newRow("utf-8 declared")
            << (QByteArray("<meta charset=\"utf-8\"><p>") + word.toUtf8()) << word;
        QTest::newRow("windows-1251 declared")
            << (QByteArray("<meta charset=windows-1251><p>") + cp1251) << word;
        QTest::newRow("http-equiv")
            << (QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                           "charset=Windows-1251\"><p>") +
                cp1251)
            << word;
        // With no declaration, bytes that are not valid UTF-8 are read as windows-1251.
        QTest::newRow("undeclared, not utf-8") << (QByteArray("<p>") + cp1251) << word;
        QTest::newRow("undeclared utf-8") << (QByteArray("<p>") + word.toUtf8()) << word;
        // The mark outweighs the declaration: the page claims windows-1251 but is UTF-8. The mark
        // itself must not appear in the text.
        QTest::newRow("byte-order mark")
            << (QByteArray("\xEF\xBB\xBF<meta charset=windows-1251><p>") + word.toUtf8()) << word;
    }
    void decodePage() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Going through extractPageText() drops the tags, so only the decoded word is left to
        // compare.
        QCOMPARE(tb::extractPageText(tb::decodePage(bytes)).body, text);
    }

    void extractPageText() {
        // One page with many traps: a tag inside a script string, a commented-out paragraph, a >
        // inside a quoted attribute, an unknown entity, an empty power and a <sup> that is never
        // closed.
        const QString html = QStringLiteral(
            "<html><head><title> Глава&nbsp;1.\n Предел </title>"
            "<style>p { color: red }</style><script>var x = '<p>скрипт</p>';</script></head>"
            "<body><!-- <p>комментарий</p> --><h1>Предел</h1><p>a &lt; b &amp;&amp; "
            "c&#8805;d &#x2212;1 &unknown;</p><p title=\"a>b\">Второй<br>абзац "
            "<img alt='рисунок функции' src=x.png></p>"
            "<p>x<sup>2</sup> + e<SUP><i>x</i> + 1</SUP> &minus; 10<sup>&minus;3</sup>"
            "<sup></sup>, y<sup> 3 </sup>; z<sup>4.</p></body></html>");
        const tb::PageText page = tb::extractPageText(html);
        // The non-breaking space, the line feed and the outer blanks all reduce to single spaces
        // or disappear.
        QCOMPARE(page.title, QStringLiteral("Глава 1. Предел"));
        // Paragraphs and <br> start new lines, the alt text of an image counts as text, and
        // &unknown; stays as written. A power of one term is written x^2, a longer or signed one
        // gets brackets, as in e^(x + 1) and 10^(−3). The empty power adds nothing, and the
        // unclosed one is read as plain text: z4.
        QCOMPARE(page.body, QStringLiteral("Предел\na < b && c\u2265d \u22121 &unknown;\n"
                                           "Второй\nабзац рисунок функции\n"
                                           "x^2 + e^(x + 1) \u2212 10^(\u22123), y^3 ; z4."));
    }

    // A page of powers nested a hundred thousand deep is read like any
    // other, without running out of stack.
    void deeplyNestedPowers() {
        const int depth = 100000;
        const QString html = QStringLiteral("<p>x") + QStringLiteral("<sup>").repeated(depth) +
                             QStringLiteral("y") + QStringLiteral("</sup>").repeated(depth) +
                             QStringLiteral(" + 1</p>");
        // Only the innermost power holds text, and the layers around it add neither carets nor
        // brackets of their own, so the result is x^y.
        QCOMPARE(tb::extractPageText(html).body, QStringLiteral("x^y + 1"));
    }

    void excerptMarksTheWords() {
        // The matching words come after a long introduction, so an excerpt cut from the start of
        // the text would leave little or nothing of them within 120 characters.
        const QString text = QStringLiteral(
            "Вначале идёт длинное вступление о разном, которое к делу не относится совсем. "
            "Производной функции f называют предел отношения приращения функции к "
            "приращению аргумента.");
        const tb::SearchQuery q =
            tb::SearchQuery::parse(QStringLiteral("производная функций"), stemmer);
        const tb::Excerpt ex = tb::makeExcerpt(text, q.stems(), stemmer, 120);
        QStringList marked;
        // A mark is a start and a length within the excerpt, not within the whole text.
        for (const auto& m : ex.marks)
            marked << ex.text.mid(m.first, m.second);
        QCOMPARE(marked, QStringList({"Производной", "функции", "функции"}));
        // The excerpt may run over the requested length by up to four characters.
        QVERIFY2(ex.text.size() <= 120 + 4, qPrintable(ex.text));
        QVERIFY(ex.toHtml().contains(QStringLiteral("<b>Производной</b>")));
        // Without stems nothing is marked, but the text is still escaped, since the excerpt is
        // shown as HTML.
        QCOMPARE(tb::makeExcerpt(QStringLiteral("a < b"), {}, stemmer).toHtml(),
                 QStringLiteral("a &lt; b"));
    }

    // ------------------------------------------------------------ the index

    void pagesOfTheCourse() {
        auto f = course();
        QVERIFY(f);
        int refused = 0;
        const QVector<SearchPage> pages = pagesOf(*f, &refused);
        QStringList names;
        // Gives kind:chapter:name, where 1 is theory, 2 a problem and 3 the dictionary. The
        // dictionary belongs to no chapter, hence the empty middle in 3::Словарь. "Без файла" is
        // listed although its file is missing, because collecting does not check that.
        for (const SearchPage& p : pages)
            names << QString::number(p.kind) + QLatin1Char(':') + p.chapter + QLatin1Char(':') +
                         p.name;
        // The question page and the page outside the folder are left out.
        QCOMPARE(names, QStringList({"1:1:Предел", "1:2:Производная", "1:2:Без файла",
                                     "2:2:Сложная функция", "3::Словарь"}));
        QCOMPARE(refused, 2);
        QCOMPARE(pages[1].chapterName, QStringLiteral("Производная"));
    }

    void searchHits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("hits");
        QTest::newRow("ending") << "производной" << QStringList{"2/t1.htm", "2/z1.htm"};
        QTest::newRow("case") << "ПРЕДЕЛ" << QStringList{"1/t1.htm", "2/t1.htm"};
        // Typed with ё or with е, a word finds both spellings on the page; this row and the next
        // try it from either side.
        QTest::newRow("yo typed") << "ёмкое" << QStringList{"2/t1.htm"};
        QTest::newRow("yo on page") << "емкость" << QStringList{"4. Словарь/Словарь.htm"};
        // All the words must be on the page: both chapter 2 pages have производная, but only the
        // problem has сложная.
        QTest::newRow("all words") << "сложной производной" << QStringList{"2/z1.htm"};
        // OR and NOT are searched for as words, and only the theory page of chapter 2 contains
        // them.
        QTest::newRow("quotes and operators")
            << "\"производная\" OR NOT" << QStringList{"2/t1.htm"};
        // This becomes the two words title and предел, and no page contains the first, so the list
        // is empty although предел alone would be found.
        QTest::newRow("star and column") << "title:предел*" << QStringList{};
        QTest::newRow("question page") << "касательной" << QStringList{};
        QTest::newRow("nothing") << "интеграл" << QStringList{};
    }
    void searchHits() {
        QFETCH(QString, typed);
        QFETCH(QStringList, hits);
        auto f = course();
        QVERIFY(f);
        tb::SearchIndex index(f->path() + QStringLiteral("/Tivalo.search"));
        // A new index file has no pages, so update() has to come before the first search.
        const tb::SearchUpdate u = index.update(pagesOf(*f));
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(find(index, typed), hits);
    }

    void hitDetails() {
        auto f = course();
        QVERIFY(f);
        tb::SearchIndex index(f->path() + QStringLiteral("/Tivalo.search"));
        QVERIFY(index.update(pagesOf(*f)).ok);
        QString error;
        const auto hits =
            index.search(tb::SearchQuery::parse(QStringLiteral("ёмкий"), stemmer), 10, &error);
        // "ёмкий" and "ёмкое" share their stem; the dictionary's "ёмкость"
        // has another.
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].page.kind, SearchPage::Theory);
        // The title comes from the page itself, while the chapter name below comes from the Glava
        // table.
        QCOMPARE(hits[0].title, QStringLiteral("Производная функции"));
        QCOMPARE(hits[0].page.chapterName, QStringLiteral("Производная"));
        // The form is the folded word found on the page, not the one typed; the excerpt keeps the
        // page's own spelling with its capitals and ё.
        QCOMPARE(hits[0].forms, QStringList{QStringLiteral("емкое")});
        QVERIFY(hits[0].excerpt.toHtml().contains(QStringLiteral("<b>ЁМКОЕ</b>")));
    }

    void titleRanksFirst() {
        tbtest::ProgramFolder f;
        QVERIFY(f.isValid());
        QVector<SearchPage> pages;
        // Three pages with the same body, where only the last has the word in its title. It must
        // rise from last place to first, while the two equal ones keep the order of the list.
        for (int i = 1; i <= 3; ++i) {
            SearchPage p;
            p.chapter = QStringLiteral("1");
            p.name = QStringLiteral("Тема %1").arg(i);
            p.path = f.writePage(QStringLiteral("\\Данные\\t%1.htm").arg(i),
                                 i == 3 ? QStringLiteral("Асимптоты") : QStringLiteral("Тема"),
                                 QStringLiteral("<p>Про асимптоты графика, и ещё много слов "
                                                "о другом, о третьем, о пятом.</p>"));
            pages << p;
        }
        tb::SearchIndex index(f.path() + QStringLiteral("/i.search"));
        QVERIFY(index.update(pages).ok);
        QCOMPARE(find(index, QStringLiteral("асимптота")),
                 QStringList({"Данные/t3.htm", "Данные/t1.htm", "Данные/t2.htm"}));
    }

    void changedPageIsReadAgain() {
        auto f = course();
        QVERIFY(f);
        tb::SearchIndex index(f->path() + QStringLiteral("/Tivalo.search"));
        QVector<SearchPage> pages = pagesOf(*f);
        tb::SearchUpdate u = index.update(pages);
        QVERIFY(u.ok);
        // Two topics, one problem and the dictionary are read; the topic without a file is
        // skipped, which does not make the update fail.
        QCOMPARE(u.indexed, 4);
        QCOMPARE(u.skipped, 1);  // "Без файла"
        QCOMPARE(u.skippedPaths.size(), 1);
        QVERIFY(u.skippedPaths[0].endsWith(QStringLiteral("нет.htm")));

        // Nothing changed: nothing is read.
        u = index.update(pages);
        QCOMPARE(u.indexed, 0);
        QCOMPARE(u.unchanged, 4);

        // One page changes (a new word, the same size could hide it: the
        // modification time tells).
        const QString changed =
            f->writePage(QStringLiteral("\\Данные\\1. Теория\\1\\t1.htm"),
                         QStringLiteral("Предел последовательности"),
                         QStringLiteral("<p>Число называют границей, если…</p>"));
        QFile file(changed);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moves the time five seconds ahead, as a rewrite right after the first update could fall
        // within the same clock step and look unchanged. setFileTime() needs an open file.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
        u = index.update(pages);
        QCOMPARE(u.indexed, 1);
        QCOMPARE(u.unchanged, 3);
        QCOMPARE(find(index, QStringLiteral("граница")), QStringList{"1/t1.htm"});
        // The body no longer has the word предел, but the title and the topic name do, so the page
        // is still found.
        QCOMPARE(find(index, QStringLiteral("предел")), QStringList({"1/t1.htm", "2/t1.htm"}));

        // A page that goes away is found no more, and is counted.
        QVERIFY(QFile::remove(changed));
        u = index.update(pages);
        // The page just removed and the topic that never had a file.
        QCOMPARE(u.skipped, 2);
        QCOMPARE(find(index, QStringLiteral("граница")), QStringList{});

        // A page no longer listed goes too.
        pages.removeIf([](const SearchPage& p) { return p.kind == SearchPage::Dictionary; });
        QVERIFY(index.update(pages).ok);
        QCOMPARE(find(index, QStringLiteral("емкость")), QStringList{});
    }

    void renamedTopicIsFoundByItsNewName() {
        auto f = course();
        QVERIFY(f);
        tb::SearchIndex index(f->path() + QStringLiteral("/Tivalo.search"));
        QVERIFY(index.update(pagesOf(*f)).ok);
        QVERIFY(f->exec("UPDATE Tema SET Nazvanie = 'Касательная' WHERE NomerGlavy = 1"));
        const tb::SearchUpdate u = index.update(pagesOf(*f));
        // The file was not touched: the topic's name is searchable as well, so a new name alone is
        // reason to index that page again.
        QCOMPARE(u.indexed, 1);
        // The only other page with this word is the refused question page, so the hit can only
        // come from the new name.
        QCOMPARE(find(index, QStringLiteral("касательная")), QStringList{"1/t1.htm"});
        // Moved in the list only: nothing is read again.
        QVector<SearchPage> pages = pagesOf(*f);
        std::reverse(pages.begin(), pages.end());
        const tb::SearchUpdate moved = index.update(pages);
        QVERIFY(moved.ok);
        QCOMPARE(moved.indexed, 0);
        QCOMPARE(moved.unchanged, 4);
    }

    void unreadablePageIsSkipped() {
        auto f = course();
        QVERIFY(f);
        const QVector<SearchPage> pages = pagesOf(*f);
        // A folder where the page should be cannot be read as a page.
        QVERIFY(QFile::remove(pages[0].path));
        // The path still exists, unlike that of a deleted page, so this tries the case where a
        // read fails and not where the file is absent.
        QVERIFY(QDir().mkpath(pages[0].path));
        tb::SearchIndex index(f->path() + QStringLiteral("/Tivalo.search"));
        const tb::SearchUpdate u = index.update(pages);
        QVERIFY(u.ok);
        // This page and the topic without a file; the three others are indexed as usual, so one
        // bad page does not stop the update.
        QCOMPARE(u.skipped, 2);
        QCOMPARE(u.indexed, 3);
        QCOMPARE(find(index, QStringLiteral("предел")), QStringList{"2/t1.htm"});
    }

    void damagedIndexIsBuiltAgain() {
        auto f = course();
        QVERIFY(f);
        const QString path = f->path() + QStringLiteral("/Tivalo.search");
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The file starts with no SQLite header, so it cannot be opened as a database. The update
        // must replace it and still report success.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        tb::SearchIndex index(path);
        const tb::SearchUpdate u = index.update(pagesOf(*f));
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(u.indexed, 4);
        QCOMPARE(find(index, QStringLiteral("производной")), QStringList({"2/t1.htm", "2/z1.htm"}));
    }

    // An index written by an older version holds the pages' text as that
    // version read it; every page is read again.
    void olderIndexIsBuiltAgain() {
        auto f = course();
        QVERIFY(f);
        const QString path = f->path() + QStringLiteral("/Tivalo.search");
        {
            // The inner block destroys the index and lets go of the file before its bytes are
            // changed by hand.
            tb::SearchIndex index(path);
            QVERIFY(index.update(pagesOf(*f)).ok);
            // Shows that the index is fully up to date, so when all pages are read again below,
            // only the version number can be the cause.
            QCOMPARE(index.update(pagesOf(*f)).unchanged, 4);
        }
        // The file's user version (bytes 60-63 of an SQLite header, big-endian).
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(60));
        const int older = tb::SearchIndex::kFormat - 1;
        // Three zero bytes and the low byte make up the four-byte number. The length 3 must be
        // given, since a QByteArray made from the literal alone would end at the first zero.
        QCOMPARE(file.write(QByteArray("\0\0\0", 3) + char(older)), qint64(4));
        file.close();
        tb::SearchIndex index(path);
        const tb::SearchUpdate u = index.update(pagesOf(*f));
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(u.indexed, 4);
        QCOMPARE(u.unchanged, 0);
        QCOMPARE(find(index, QStringLiteral("производной")), QStringList({"2/t1.htm", "2/z1.htm"}));
    }

    void cancelLeavesTheIndexAsItWas() {
        auto f = course();
        QVERIFY(f);
        tb::SearchIndex index(f->path() + QStringLiteral("/Tivalo.search"));
        QVector<SearchPage> pages = pagesOf(*f);
        // The index starts with the first page only, so a later change to it would show.
        QVERIFY(index.update(pages.mid(0, 1)).ok);
        std::atomic_bool cancel{false};
        // The progress callback sets the flag once two pages are done, so the update is stopped
        // after some work and not before it began.
        const tb::SearchUpdate u = index.update(
            pages, [&](int done, int) { cancel = done >= 2; }, &cancel);
        QVERIFY(!u.ok);
        // 2/t1.htm is second in the list and also contains предел. If the cancelled update had
        // kept any of its work, that page could turn up here.
        QCOMPARE(find(index, QStringLiteral("предел")), QStringList{"1/t1.htm"});
    }

    void jobReportsOnTheWindowThread() {
        auto f = course();
        QVERIFY(f);
        tb::SearchIndexJob job;
        // Both spies are attached before start(), so no signal can be missed.
        QSignalSpy finished(&job, &tb::SearchIndexJob::finished);
        QSignalSpy progress(&job, &tb::SearchIndexJob::progress);
        QVERIFY(job.start(f->path() + QStringLiteral("/Tivalo.search"), pagesOf(*f)));
        // A second start is refused while the first job runs, whatever pages it is given.
        QVERIFY(!job.start(f->path() + QStringLiteral("/Tivalo.search"), {}));
        // wait() runs the event loop, which signals sent from another thread need in order to
        // arrive here.
        QVERIFY(finished.wait(20000));
        QVERIFY(!job.isRunning());
        const auto result = finished[0][0].value<tb::SearchUpdate>();
        QVERIFY(result.ok);
        QCOMPARE(result.indexed, 4);
        QVERIFY(!progress.isEmpty());
        // Progress counts listed pages, the skipped one included, so it ends at 5 of 5 although
        // only 4 were indexed.
        QCOMPARE(progress.last(), QVariantList({5, 5}));
    }
};

// No window is needed: QCoreApplication already supplies the event loop that the job test waits
// in.
QTEST_GUILESS_MAIN(TstSearch)
#include "tst_search.moc"
