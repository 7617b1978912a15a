// The main window's study tools: the textbook search with its list of hits,
// find on the page, zoom and printing. They add keys, one entry between the
// bottom buttons and windows that appear only when asked for; nothing of the
// designed window moves or changes.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>

#include <memory>

#include "common/db/connection.h"
#include "common/search/searchindex.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"
#include "reader/logic/searchplace.h"
#include "reader/windows/mainwindow.h"

namespace {

// Chromium's own zoom levels, so that a step feels as in a browser.
const double kZoomLevels[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr int kZoomLevelCount = int(sizeof(kZoomLevels) / sizeof(kZoomLevels[0]));
constexpr int kDefaultZoomLevel = 5;  // 100 %

// How many hits the list shows.
constexpr int kMaxHits = 50;

// The search entry fits between the footer ornaments (5 pixels wide at the
// centre -100 and +100) with 4 pixels to spare on each side.
constexpr int kSearchEntryWidth = 187;

const char* const kChapterColour = "#5a6470";
// White: the designed #dde6ef has 3.6:1 on the selection, below 4.5:1.
const char* const kChapterColourSelected = "#ffffff";

// Draws a hit of the list as rich text: the title in bold, the chapter in
// grey, the excerpt with the query's words marked.
class HitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QString html = opt.text;
        if (opt.state & QStyle::State_Selected)
            html.replace(QLatin1String(kChapterColour), QLatin1String(kChapterColourSelected));
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setTextWidth(opt.rect.width() - 8);
        doc.setHtml(html);
        painter->save();
        painter->translate(opt.rect.topLeft() + QPoint(4, 2));
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette = opt.palette;
        if (opt.state & QStyle::State_Selected)
            ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, ctx);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        const int width = opt.widget ? opt.widget->width() - 24 : 400;
        doc.setTextWidth(width - 8);
        doc.setHtml(opt.text);
        return QSize(width, int(doc.size().height()) + 4);
    }
};

QString chapterLine(const tb::SearchPage& p) {
    QString kind;
    switch (p.kind) {
        case tb::SearchPage::Theory:
            kind = QStringLiteral("Теория");
            break;
        case tb::SearchPage::Practice:
            kind = QStringLiteral("Задачи");
            break;
        case tb::SearchPage::Dictionary:
            return QStringLiteral("Словарь");
    }
    QString chapter = QStringLiteral("Глава ") + p.chapter;
    if (!p.chapterName.isEmpty())
        chapter += QStringLiteral(". ") + p.chapterName;
    return chapter + QStringLiteral(" · ") + kind;
}

QString hitHtml(const tb::SearchHit& hit) {
    return QStringLiteral("<b>%1</b><br><span style=\"color:%2\">%3</span><br>%4")
        .arg(hit.title.toHtmlEscaped(), QLatin1String(kChapterColour),
             chapterLine(hit.page).toHtmlEscaped(), hit.excerpt.toHtml());
}

// Marks the words of a search on the shown page. Runs in the application's
// own script world: it works whether or not the page may run scripts of its
// own, and the page's scripts cannot see it. Words are compared folded as
// the index folds them (case, "ё", accents and soft hyphens). UTF-8 text:
// read as Latin-1 its "ё" would be two other characters, and no ё folded.
const char* const kHighlightScript = R"JS(
(function (forms) {
  var want = new Set(forms);
  var word = /[\p{L}\p{N}][\p{L}\p{N}\u00AD\p{Mn}]*/gu;
  function fold(w) {
    return w.replace(/[\u00AD\p{Mn}]/gu, '').toLowerCase().replace(/ё/g, 'е');
  }
  if (!document.body) return 0;
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
    acceptNode: function (n) {
      var t = n.parentNode ? n.parentNode.nodeName : '';
      return (t === 'SCRIPT' || t === 'STYLE' || t === 'MARK' || t === 'TEXTAREA')
          ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
    }
  });
  var nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  var first = null, count = 0;
  nodes.forEach(function (node) {
    var text = node.nodeValue, m, last = 0, frag = null;
    word.lastIndex = 0;
    while ((m = word.exec(text)) !== null) {
      if (!want.has(fold(m[0]))) continue;
      if (!frag) frag = document.createDocumentFragment();
      frag.appendChild(document.createTextNode(text.slice(last, m.index)));
      var mark = document.createElement('mark');
      mark.className = 'tb-search-hit';
      mark.style.backgroundColor = '#ffe066';
      mark.style.color = 'inherit';
      mark.textContent = m[0];
      frag.appendChild(mark);
      if (!first) first = mark;
      ++count;
      last = m.index + m[0].length;
    }
    if (frag) {
      frag.appendChild(document.createTextNode(text.slice(last)));
      node.parentNode.replaceChild(frag, node);
    }
  });
  if (first) first.scrollIntoView({block: 'center'});
  return count;
})
)JS";

bool samePath(const QString& a, const QString& b) {
    return QDir::cleanPath(QDir::fromNativeSeparators(a)) ==
           QDir::cleanPath(QDir::fromNativeSeparators(b));
}

}  // namespace

// What the study tools keep for the window's lifetime.
struct TForm1::SearchArea {
    tb::SearchIndexJob job;
    QElapsedTimer indexClock;
    QString pendingQuery;  // the words to search once the index is ready
    int refused = 0;       // references that lead out of the course
    QVector<tb::SearchHit> hits;
    // The page a hit opened, waiting for its load to highlight the words.
    QString highlightPath;
    QStringList highlightForms;

    tb::PageViewer* findViewer = nullptr;
    int zoomLevel = kDefaultZoomLevel;

    std::unique_ptr<QPrinter> printer;  // while a page prints
    QShortcut* escape = nullptr;
};

// Events the study tools watch on controls they do not own: the panels that
// cover the page, the keys of the two entries, Ctrl+wheel over the pages.
class TForm1SearchEvents : public QObject {
public:
    explicit TForm1SearchEvents(TForm1* form) : QObject(form), f(form) {}

    // The page's render widget is made by the engine when it first shows a
    // page (and again if its renderer restarts): watch the view's children.
    void watchView(QWebEngineView* view) {
        view->installEventFilter(this);
        for (QObject* child : view->children())
            if (child->isWidgetType())
                child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded: {
                auto* ce = static_cast<QChildEvent*>(event);
                if (qobject_cast<QWebEngineView*>(watched) && ce->child()->isWidgetType())
                    ce->child()->installEventFilter(this);
                break;
            }
            case QEvent::Show:
            case QEvent::Hide:
                if (watched == f->pTest2 || watched == f->pAdmin)
                    QMetaObject::invokeMethod(
                        f, [this] { updateAvailability(); }, Qt::QueuedConnection);
                break;
            case QEvent::Wheel: {
                auto* we = static_cast<QWheelEvent*>(event);
                if (!(we->modifiers() & Qt::ControlModifier))
                    break;
                wheel += we->angleDelta().y();
                while (wheel >= 120) {
                    f->PageZoomStep(1);
                    wheel -= 120;
                }
                while (wheel <= -120) {
                    f->PageZoomStep(-1);
                    wheel += 120;
                }
                return true;
            }
            case QEvent::KeyPress: {
                auto* ke = static_cast<QKeyEvent*>(event);
                const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
                // Enter belongs to the entry: it must not reach the window,
                // where it would press the default button Open.
                if (watched == f->edSearch && enter) {
                    f->edSearchReturn();
                    return true;
                }
                if (watched == f->edFind && enter) {
                    f->FindNext(ke->modifiers() & Qt::ShiftModifier);
                    return true;
                }
                if (watched == f->lbSearchHits && enter) {
                    f->lbSearchHitsActivated(f->lbSearchHits->currentRow());
                    return true;
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

public:
    // The search opens textbook pages and printing shows the main page:
    // neither while a test or the journal covers the content area.
    void updateAvailability() {
        const bool covered = !f->pTest2->isHidden() || !f->pAdmin->isHidden();
        f->edSearch->setEnabled(!covered);
        if (covered)
            f->pSearchHits->hide();
        // A find bar on a page that is covered now goes.
        if (f->Search->findViewer && !f->pFind->isHidden() &&
            !f->Search->findViewer->isVisibleTo(f))
            f->FindClose();
    }

private:
    TForm1* f;
    int wheel = 0;
};

// ------------------------------------------------------------ building

void TForm1::createSearch() {
    Search = std::make_shared<SearchArea>();
    auto* events = new TForm1SearchEvents(this);
    createSearchEntry(events);
    createSearchHits(events);
    connect(&Search->job, &tb::SearchIndexJob::progress, this, &TForm1::SearchIndexProgress);
    connect(&Search->job, &tb::SearchIndexJob::finished, this, &TForm1::SearchIndexFinished);
    createFindBar(events);
    createPageKeys();
    wireSearchViewers(events);
    connect(WebBrowser, &tb::PageViewer::navigateComplete, this, &TForm1::HighlightSearchWords);
    for (QWidget* panel : {static_cast<QWidget*>(pTest2), static_cast<QWidget*>(pAdmin)})
        panel->installEventFilter(events);
    events->updateAvailability();
}

void TForm1::placeSearchEntry() {
    // Between the two footer ornaments that the frame paints at the centre
    // minus and plus 100 (framepaint.cpp), at every size: stretched with the
    // window it would cover them. Its height and its distance to the bottom
    // are its anchors'.
    edSearch->setGeometry(width() / 2 - 91, edSearch->y(), kSearchEntryWidth, edSearch->height());
}

void TForm1::createSearchEntry(QObject* events) {
    // The entry sits between the left and the right bottom buttons, in the
    // gap between the footer ornaments (placeSearchEntry).
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Поиск в учебнике"));
    edSearch->setToolTip(QStringLiteral("Поиск по теории, задачам и словарю (Ctrl+F)"));
    // Qt's clear button reads its picture through every image format
    // plugin, which loads them all; the entry shows the button only over a
    // text, so it is asked for with the first text and the start loads none.
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            edSearch->setClearButtonEnabled(true);
    });
    edSearch->setMaxLength(200);
    edSearch->setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, false));
    tb::place(edSearch, 275, 497, kSearchEntryWidth, 23, tb::AnchorBottom);
    placeSearchEntry();
    edSearch->installEventFilter(events);
    edSearch->setAccessibleName(QStringLiteral("Поиск в учебнике"));
    // Reached by Ctrl+F, the mouse and Tab (in the bottom row's order).
    edSearch->setFocusPolicy(Qt::StrongFocus);
}

void TForm1::createSearchHits(QObject* events) {
    // The hits: a pop-up over the window, gone when the user clicks
    // elsewhere or presses Escape.
    pSearchHits = new QFrame(this, Qt::Popup);
    pSearchHits->setObjectName(QStringLiteral("pSearchHits"));
    pSearchHits->setFrameShape(QFrame::Box);
    pSearchHits->setLineWidth(1);
    auto* box = new QVBoxLayout(pSearchHits);
    box->setContentsMargins(6, 6, 6, 6);
    box->setSpacing(4);
    lblSearchStatus = new QLabel(pSearchHits);
    lblSearchStatus->setObjectName(QStringLiteral("lblSearchStatus"));
    lblSearchStatus->setWordWrap(true);
    box->addWidget(lblSearchStatus);
    pbSearch = new QProgressBar(pSearchHits);
    pbSearch->setObjectName(QStringLiteral("pbSearch"));
    pbSearch->setTextVisible(true);
    pbSearch->setFormat(QStringLiteral("%v из %m"));
    pbSearch->hide();
    box->addWidget(pbSearch);
    lbSearchHits = new QListWidget(pSearchHits);
    lbSearchHits->setObjectName(QStringLiteral("lbSearchHits"));
    lbSearchHits->setAccessibleName(QStringLiteral("Найденные страницы"));
    lbSearchHits->setItemDelegate(new HitDelegate(lbSearchHits));
    lbSearchHits->setFont(tb::pixelFont(QStringLiteral("Tahoma"), 12, false));
    lbSearchHits->setWordWrap(true);
    lbSearchHits->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lbSearchHits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbSearchHits->installEventFilter(events);
    box->addWidget(lbSearchHits, 1);
    connect(lbSearchHits, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { lbSearchHitsActivated(lbSearchHits->row(item)); });
}

void TForm1::SearchIndexProgress(int done, int total) {
    // A short update (the index is mostly as it was) shows no bar.
    if (Search->indexClock.elapsed() < 300 && done < total)
        return;
    pbSearch->setRange(0, total);
    pbSearch->setValue(done);
    pbSearch->show();
    lblSearchStatus->setText(QStringLiteral("Построение указателя поиска…"));
}

void TForm1::SearchIndexFinished(const tb::SearchUpdate& result) {
    pbSearch->hide();
    if (!result.ok) {
        lbSearchHits->clear();
        lblSearchStatus->setText(QStringLiteral("Поиск недоступен. ") + result.error);
        return;
    }
    const int skipped = result.skipped + Search->refused;
    QString note;
    if (skipped > 0)
        note = QStringLiteral("Пропущено страниц (нет файла или он не читается): %1.").arg(skipped);
    const QString text = Search->pendingQuery;
    Search->pendingQuery.clear();
    tb::WordStemmer stemmer;
    const tb::SearchQuery query = tb::SearchQuery::parse(text, stemmer);
    QString error;
    int found = 0;
    Search->hits = tb::SearchIndex(SearchIndexPath()).search(query, kMaxHits, &error, &found);
    lbSearchHits->clear();
    for (const tb::SearchHit& hit : std::as_const(Search->hits)) {
        auto* item = new QListWidgetItem(hitHtml(hit), lbSearchHits);
        // A screen reader reads the hit's words, not its markup.
        item->setData(Qt::AccessibleTextRole,
                      QTextDocumentFragment::fromHtml(item->text()).toPlainText().simplified());
        item->setData(Qt::UserRole, hit.page.path);
    }
    QString status;
    if (!error.isEmpty())
        status = QStringLiteral("Ошибка поиска: ") + error;
    else if (Search->hits.isEmpty())
        status = QStringLiteral("Ничего не найдено.");
    else if (found > Search->hits.size())
        // The list holds the best pages only: said, so that a long list
        // does not pass for all there is.
        status = QStringLiteral("Найдено страниц: %1, показаны первые %2")
                     .arg(found)
                     .arg(Search->hits.size());
    else
        status = QStringLiteral("Найдено страниц: %1").arg(Search->hits.size());
    lblSearchStatus->setText(note.isEmpty() ? status : status + QLatin1Char('\n') + note);
    if (!Search->hits.isEmpty()) {
        lbSearchHits->setCurrentRow(0);
        if (pSearchHits->isVisible())
            lbSearchHits->setFocus();
    }
}

void TForm1::createFindBar(QObject* events) {
    // The find bar, over the bottom right corner of the page it searches.
    pFind = new QFrame(this);
    pFind->setObjectName(QStringLiteral("pFind"));
    pFind->setFrameShape(QFrame::StyledPanel);
    pFind->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(pFind);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(3);
    edFind = new QLineEdit(pFind);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("Найти на странице"));
    edFind->setAccessibleName(QStringLiteral("Найти на странице"));
    edFind->installEventFilter(events);
    lblFindCount = new QLabel(pFind);
    lblFindCount->setObjectName(QStringLiteral("lblFindCount"));
    lblFindCount->setMinimumWidth(80);
    lblFindCount->setAlignment(Qt::AlignCenter);
    auto tool = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(pFind);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip.section(QLatin1String(" ("), 0, 0));
        b->setAutoRaise(true);
        return b;
    };
    btnFindPrev = tool("btnFindPrev", QStringLiteral("▲"), QStringLiteral("Предыдущее (Shift+F3)"));
    btnFindNext = tool("btnFindNext", QStringLiteral("▼"), QStringLiteral("Следующее (F3)"));
    btnFindClose = tool("btnFindClose", QStringLiteral("✕"), QStringLiteral("Закрыть (Esc)"));
    row->addWidget(edFind, 1);
    row->addWidget(lblFindCount);
    row->addWidget(btnFindPrev);
    row->addWidget(btnFindNext);
    row->addWidget(btnFindClose);
    pFind->resize(340, 30);
    pFind->hide();
    connect(edFind, &QLineEdit::textChanged, this, [this] { FindNext(false); });
    connect(btnFindPrev, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(btnFindNext, &QToolButton::clicked, this, [this] { FindNext(false); });
    connect(btnFindClose, &QToolButton::clicked, this, &TForm1::FindClose);
}

void TForm1::createPageKeys() {
    // The keys work wherever the focus is in the window, the pages included.
    auto key = [this](const QKeySequence& seq, auto slot) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
        return s;
    };
    key(QKeySequence::Find, [this] { FindKey(); });
    key(QKeySequence(Qt::Key_F3), [this] { FindNext(false); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindNext(true); });
    Search->escape = key(QKeySequence(Qt::Key_Escape), [this] { FindClose(); });
    Search->escape->setEnabled(false);
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { PageZoomStep(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { PageZoomStep(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { PageZoomStep(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { PageZoomStep(0); });
    key(QKeySequence::Print, [this] { PrintPage(); });
}

void TForm1::wireSearchViewers(TForm1SearchEvents* events) {
    for (tb::PageViewer* viewer : {WebBrowser, wbTest}) {
        // A viewer makes its view when it first needs it (the test browser
        // when a test first shows a question): the view is wired then.
        const auto wire = [this, events, viewer](QWebEngineView* view) {
            events->watchView(view);
            // The session's zoom needs setting once per change
            // (PageZoomStep): the engine gives every page a view navigates
            // to the zoom last set on it. Setting it again around a
            // navigation can cost that navigation.
            connect(view, &QWebEngineView::loadFinished, this, [this, viewer] {
                if (Search->findViewer == viewer && !pFind->isHidden() && !edFind->text().isEmpty())
                    FindNext(false);
            });
            connect(view, &QWebEngineView::printFinished, this, [this](bool ok) {
                Search->printer.reset();
                if (!ok)
                    tb::Dialogs::message(this, QStringLiteral("Не удалось напечатать страницу."));
            });
            connect(
                view->page(), &QWebEnginePage::pdfPrintingFinished, this,
                [this](const QString& file, bool ok) {
                    Search->printer.reset();
                    if (!ok)
                        tb::Dialogs::message(
                            this,
                            QStringLiteral("Не удалось сохранить страницу в файл %1.").arg(file));
                });
        };
        if (viewer->hasView())
            wire(viewer->view());
        else
            connect(viewer, &tb::PageViewer::viewCreated, this, wire);
    }
}

void TForm1::HighlightSearchWords() {
    if (Search->highlightPath.isEmpty())
        return;
    const bool same = samePath(WebBrowser->requested(), Search->highlightPath);
    const QStringList forms = Search->highlightForms;
    Search->highlightPath.clear();
    Search->highlightForms.clear();
    if (!same || forms.isEmpty())
        return;
    const QString call =
        QString::fromUtf8(kHighlightScript) + QLatin1Char('(') +
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(forms)).toJson(QJsonDocument::Compact)) +
        QLatin1Char(')');
    WebBrowser->view()->page()->runJavaScript(call, QWebEngineScript::ApplicationWorld);
}

// ------------------------------------------------------------ textbook search

QString TForm1::SearchIndexPath() const {
    const bool file = !ADOConnection1->isServer() && !ADOConnection1->databasePath().isEmpty();
    return reader::searchIndexPath(file ? ADOConnection1->databasePath() : QString(),
                                   ProgramFolder);
}

void TForm1::edSearchReturn() {
    if (!edSearch->isEnabled())
        return;
    // The pop-up opens above the entry, as wide as the window allows.
    const int width = std::min(520, this->width() - 32);
    const int height = std::min(340, edSearch->y() - 40);
    QPoint at = edSearch->mapTo(this, QPoint(edSearch->width() / 2 - width / 2, -height - 4));
    at.setX(std::max(16, std::min(at.x(), this->width() - 16 - width)));
    pSearchHits->setGeometry(QRect(mapToGlobal(at), QSize(width, height)));

    tb::WordStemmer stemmer;
    const QString text = edSearch->text();
    if (tb::SearchQuery::parse(text, stemmer).isEmpty()) {
        lbSearchHits->clear();
        lblSearchStatus->setText(QStringLiteral("Введите слова для поиска."));
        pSearchHits->show();
        return;
    }
    if (!ADOConnection1->isOpen()) {
        lbSearchHits->clear();
        lblSearchStatus->setText(QStringLiteral("Учебник ещё не открыт."));
        pSearchHits->show();
        return;
    }
    Search->pendingQuery = text;
    lblSearchStatus->setText(QStringLiteral("Поиск…"));
    lbSearchHits->clear();
    pSearchHits->show();
    if (Search->job.isRunning())
        return;  // the words are searched when the running update ends
    QVector<tb::SearchPage> pages;
    QString error;
    if (!tb::collectSearchPages(*ADOConnection1, ProgramFolder, &pages, &Search->refused, &error)) {
        lblSearchStatus->setText(QStringLiteral("Поиск недоступен. ") + error);
        Search->pendingQuery.clear();
        return;
    }
    Search->indexClock.start();
    Search->job.start(SearchIndexPath(), pages);
}

void TForm1::lbSearchHitsActivated(int row) {
    if (row < 0 || row >= Search->hits.size())
        return;
    const tb::SearchHit hit = Search->hits[row];
    pSearchHits->hide();
    // As Open does: the page when its file is there, else a blank page, and
    // the page uncovered.
    const QFileInfo file(hit.page.path);
    if (file.exists() && !file.isDir()) {
        Search->highlightPath = hit.page.path;
        Search->highlightForms = hit.forms;
        WebBrowser->showPage(hit.page.path);
    } else {
        WebBrowser->showPage(QStringLiteral("about:blank"));
    }
    pAll->hide();
    pInfo->hide();
}

// ------------------------------------------------------------ find on the page

// The page the user sees when the focus is on one of the two pages: the
// question page while a test runs (the main browser keeps the focus then,
// covered by the test panel), else the main page when no panel covers it.
tb::PageViewer* TForm1::pageInView() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(WebBrowser->isAncestorOf(focus) || wbTest->isAncestorOf(focus)))
        return nullptr;
    if (!pTest2->isHidden())
        return wbTest;
    if (pAll->isHidden() && pInfo->isHidden() && pAdmin->isHidden())
        return WebBrowser;
    return nullptr;
}

void TForm1::FindKey() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && pFind->isAncestorOf(focus)) {
        edFind->selectAll();
        return;
    }
    if (tb::PageViewer* viewer = pageInView()) {
        ShowFindBar(viewer);
        return;
    }
    if (edSearch->isEnabled()) {
        edSearch->setFocus(Qt::ShortcutFocusReason);
        edSearch->selectAll();
    }
}

void TForm1::ShowFindBar(tb::PageViewer* viewer) {
    if (Search->findViewer && Search->findViewer != viewer)
        Search->findViewer->view()->findText(QString());
    Search->findViewer = viewer;
    const QRect page(viewer->mapTo(this, QPoint(0, 0)), viewer->size());
    const int width = std::min(340, page.width());
    pFind->setGeometry(page.right() - width - 16, page.bottom() - pFind->height() - 4, width,
                       pFind->height());
    pFind->show();
    pFind->raise();
    Search->escape->setEnabled(true);
    edFind->setFocus(Qt::ShortcutFocusReason);
    edFind->selectAll();
    if (!edFind->text().isEmpty())
        FindNext(false);
}

void TForm1::FindNext(bool backward) {
    if (pFind->isHidden() || !Search->findViewer) {
        // F3 with no find bar opens it on the page that has the focus.
        if (tb::PageViewer* viewer = pageInView())
            ShowFindBar(viewer);
        return;
    }
    const QString text = edFind->text();
    QWebEngineView* view = Search->findViewer->view();
    if (text.isEmpty()) {
        view->findText(QString());
        lblFindCount->clear();
        return;
    }
    QPointer<QLabel> label(lblFindCount);
    view->findText(
        text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
        [label](const QWebEngineFindTextResult& r) {
            if (!label)
                return;
            label->setText(
                r.numberOfMatches() == 0
                    ? QStringLiteral("Не найдено")
                    : QStringLiteral("%1 из %2").arg(r.activeMatch()).arg(r.numberOfMatches()));
        });
}

void TForm1::FindClose() {
    if (pFind->isHidden())
        return;
    pFind->hide();
    Search->escape->setEnabled(false);
    lblFindCount->clear();
    tb::PageViewer* viewer = Search->findViewer;
    Search->findViewer = nullptr;
    if (viewer) {
        viewer->view()->findText(QString());
        if (viewer->isVisibleTo(this))
            viewer->focusDocument();
    }
}

// ------------------------------------------------------------ zoom

double TForm1::PageZoom() const {
    return kZoomLevels[Search->zoomLevel];
}

void TForm1::PageZoomStep(int step) {
    int level = step == 0 ? kDefaultZoomLevel : Search->zoomLevel + (step > 0 ? 1 : -1);
    level = std::max(0, std::min(kZoomLevelCount - 1, level));
    Search->zoomLevel = level;
    for (tb::PageViewer* viewer : {WebBrowser, wbTest})
        viewer->setZoomFactor(PageZoom());
}

// ------------------------------------------------------------ printing

QString TForm1::PrintRefusal() const {
    if (Search->printer)
        return QStringLiteral("Предыдущая страница ещё печатается.");
    if (!pTest2->isHidden())
        return QStringLiteral("Во время теста страницы не печатаются.");
    const QString page = WebBrowser->requested();
    if (!pAdmin->isHidden() || !pAll->isHidden() || !pInfo->isHidden() || page.isEmpty() ||
        page.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0 ||
        !WebBrowser->view()->url().isLocalFile())
        return QStringLiteral("Нечего печатать: на экране нет страницы учебника.");
    return QString();
}

void TForm1::WaitForPrinting() {
    QElapsedTimer waited;
    waited.start();
    while (Search && Search->printer && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TForm1::PrintPage() {
    // Nothing to print is said, so that the key does not seem dead.
    if (const QString refusal = PrintRefusal(); !refusal.isEmpty()) {
        tb::Dialogs::message(this, refusal);
        return;
    }
    Search->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The print dialog offers the document's name as the PDF file's name.
    QString name = lblCaption->text();
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(unsafe, QStringLiteral(" "));
    Search->printer->setDocName(name.simplified());
    QPrintDialog dialog(Search->printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Печать страницы"));
    const int answer = execDialog ? execDialog(dialog) : dialog.exec();
    if (answer != QDialog::Accepted) {
        Search->printer.reset();
        return;
    }
    QPrinter& printer = *Search->printer;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Saving as PDF: the engine writes the file itself and keeps the
        // text as text; through the printer it would arrive as pictures.
        WebBrowser->view()->page()->printToPdf(printer.outputFileName(), printer.pageLayout(),
                                               printer.pageRanges());
        return;
    }
    // Asynchronous: the printer lives until printFinished.
    WebBrowser->view()->print(&printer);
}
