#include "editor/windows/pagewindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "common/content/pagesource.h"
#include "common/search/searchtext.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"

namespace editor {

namespace {

const QStringList kPictureSuffixes = {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp"};

bool isPicture(const QString& file) {
    return kPictureSuffixes.contains(QFileInfo(file).suffix().toLower());
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text,
                    const QString& accessible, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(tip);
    return b;
}

}  // namespace

PageWindow::PageWindow(const QString& programFolder, const QString& pagePath, const QString& title,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), programFolder_(programFolder), pagePath_(pagePath) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PageWindow"));
    resize(1100, 700);

    btnSave = button(this, QStringLiteral("btnSave"), QStringLiteral("Сохранить"),
                     QStringLiteral("Сохранить страницу"), QStringLiteral("Сохранить (Ctrl+S)"));
    btnUndo = button(this, QStringLiteral("btnUndo"), QStringLiteral("Отменить"),
                     QStringLiteral("Отменить правку"), QStringLiteral("Отменить (Ctrl+Z)"));
    btnRedo = button(this, QStringLiteral("btnRedo"), QStringLiteral("Вернуть"),
                     QStringLiteral("Вернуть правку"), QStringLiteral("Вернуть (Ctrl+Y)"));
    btnPicture = button(this, QStringLiteral("btnPicture"), QStringLiteral("Рисунок ..."),
                        QStringLiteral("Вставить рисунок"),
                        QStringLiteral("Рисунок копируется в папку страницы"));
    auto* lblFind = new QLabel(QStringLiteral("Найти:"), this);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setAccessibleName(QStringLiteral("Найти в тексте"));
    edFind->setToolTip(QStringLiteral("Найти в тексте (Ctrl+F)"));
    lblFind->setBuddy(edFind);
    btnFindNext = button(this, QStringLiteral("btnFindNext"), QStringLiteral("Найти далее"),
                         QStringLiteral("Найти далее"), QStringLiteral("Найти далее (F3)"));

    edSource = new QPlainTextEdit(this);
    edSource->setObjectName(QStringLiteral("edSource"));
    edSource->setAccessibleName(QStringLiteral("Текст страницы"));
    // Tab leaves the text for the next control: the keyboard reaches every
    // control of the window. Indents are typed as blanks.
    edSource->setTabChangesFocus(true);
    edSource->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edSource->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edSource->viewport()->installEventFilter(this);
    edSource->setAcceptDrops(true);

    wbPreview = new tb::PageViewer(programFolder, this);
    wbPreview->setObjectName(QStringLiteral("wbPreview"));
    wbPreview->setAccessibleName(QStringLiteral("Просмотр страницы"));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAccessibleName(QStringLiteral("Состояние страницы"));
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStatus->setWordWrap(true);

    auto* tools = new QHBoxLayout;
    tools->addWidget(btnSave);
    tools->addWidget(btnUndo);
    tools->addWidget(btnRedo);
    tools->addWidget(btnPicture);
    tools->addSpacing(16);
    tools->addWidget(lblFind);
    tools->addWidget(edFind, 1);
    tools->addWidget(btnFindNext);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(edSource);
    split->addWidget(wbPreview);
    split->setSizes({550, 550});
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(split, 1);
    layout->addWidget(lblStatus);
    setTabOrder(btnSave, btnUndo);
    setTabOrder(btnUndo, btnRedo);
    setTabOrder(btnRedo, btnPicture);
    setTabOrder(btnPicture, edFind);
    setTabOrder(edFind, btnFindNext);
    setTabOrder(btnFindNext, edSource);
    setTabOrder(edSource, wbPreview);

    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(kPreviewDelayMs);
    connect(previewTimer, &QTimer::timeout, this, &PageWindow::UpdatePreview);
    // A load that has finished is shown when it is the newest page given.
    // One cut short by a newer page shows nothing; an older one that
    // finished while a newer was given may have been the engine's last word
    // (it does not always load a page given while another loads), so the
    // newest is given once more.
    connect(wbPreview->view(), &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok)
            return;
        wbPreview->view()->page()->runJavaScript(
            QStringLiteral("(function () { var m = "
                           "document.querySelector('meta[name=\"tb-preview\"]');"
                           " return m ? m.content : ''; })()"),
            QWebEngineScript::ApplicationWorld, [this](const QVariant& shown) {
                if (closing_)
                    return;
                if (shown.toString() != QString::number(generation_)) {
                    if (!previewTimer->isActive())
                        UpdatePreview();
                    return;
                }
                previewLoaded_ = true;
                emit previewShown();
            });
    });

    connect(btnSave, &QPushButton::clicked, this, &PageWindow::btnSaveClick);
    connect(btnUndo, &QPushButton::clicked, edSource, &QPlainTextEdit::undo);
    connect(btnRedo, &QPushButton::clicked, edSource, &QPlainTextEdit::redo);
    connect(edSource, &QPlainTextEdit::undoAvailable, btnUndo, &QWidget::setEnabled);
    connect(edSource, &QPlainTextEdit::redoAvailable, btnRedo, &QWidget::setEnabled);
    connect(btnPicture, &QPushButton::clicked, this, &PageWindow::btnPictureClick);
    connect(btnFindNext, &QPushButton::clicked, this, &PageWindow::btnFindNextClick);
    connect(edFind, &QLineEdit::returnPressed, this, &PageWindow::btnFindNextClick);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
            &PageWindow::btnSaveClick);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        edFind->setFocus(Qt::ShortcutFocusReason);
        edFind->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
            &PageWindow::btnFindNextClick);

    // The text: the source beside the page, else the page's HTML, else a
    // new page.
    const QString source = tb::sourcePathFor(pagePath_);
    QString text;
    QString error;
    bool fresh = false;
    // A file that cannot be read as it is, is shown but never written over:
    // saving the text as read would lose what it holds.
    bool readable = true;
    if (QFileInfo::exists(source)) {
        readable = tb::readSourceFile(source, &text, &error);
    } else if (QFileInfo::exists(pagePath_)) {
        markdown_ = false;
        QFile f(pagePath_);
        if (!f.open(QIODevice::ReadOnly)) {
            readable = false;
            error = QStringLiteral("Не удалось прочитать страницу: %1").arg(f.errorString());
        } else {
            const QByteArray bytes = f.readAll();
            QStringDecoder utf8(QStringDecoder::Utf8);
            text = utf8(bytes);
            if (utf8.hasError()) {
                // An old page in another encoding: shown as the reader shows
                // it, kept as it is.
                text = tb::decodePage(bytes);
                readable = false;
                error = QStringLiteral(
                    "Страница записана не в UTF-8: её можно смотреть здесь, но "
                    "не сохранять, чтобы не испортить.");
            }
        }
    } else {
        text = tb::pageTemplate(title);
        fresh = true;
    }
    if (markdown_)
        formulas_ = std::make_unique<tb::FormulaRenderer>();
    edSource->setPlainText(text);
    edSource->document()->setModified(fresh);
    btnUndo->setEnabled(false);
    btnRedo->setEnabled(false);
    connect(edSource, &QPlainTextEdit::textChanged, this, &PageWindow::edSourceChange);
    connect(edSource->document(), &QTextDocument::modificationChanged, this,
            &PageWindow::updateTitle);
    updateTitle();
    baseStatus_ = markdown_
                      ? (fresh ? QStringLiteral("Новая страница: Markdown, формулы в $…$ и $$…$$. "
                                                "Ещё не сохранена.")
                               : QStringLiteral("Markdown, формулы в $…$ и $$…$$."))
                      : QStringLiteral("HTML: страница без исходного текста Markdown.");
    if (!readable) {
        showStatus(error);
        edSource->setReadOnly(true);
        btnSave->setEnabled(false);
        btnPicture->setEnabled(false);
    }
    const QString readError = lblStatus->text();
    UpdatePreview();
    showStatus(readError.isEmpty() ? (lblStatus->text().isEmpty() ? baseStatus_ : lblStatus->text())
                                   : readError);
    tb::letFocusedButtonsTakeEnter(this);
    edSource->setFocus();
}

PageWindow::~PageWindow() {
    // The viewer first, while the window is whole: the engine answers the
    // scripts still pending as it goes, and those answers are let drop.
    closing_ = true;
    delete wbPreview;
}

void PageWindow::updateTitle() {
    setWindowTitle(QStringLiteral("%1Страница — %2")
                       .arg(edSource->document()->isModified() ? QStringLiteral("* ") : QString(),
                            QDir::toNativeSeparators(pagePath_)));
}

void PageWindow::showStatus(const QString& text) {
    lblStatus->setText(text);
}

void PageWindow::edSourceChange() {
    // Every key restarts the pause: the page is made once the typing stops,
    // never in its way.
    previewTimer->start();
}

QString PageWindow::pageHtml() {
    if (!markdown_)
        return edSource->toPlainText();
    const tb::RenderedPage page =
        tb::renderMarkdownPage(edSource->toPlainText(), tb::pagePlace(pagePath_), *formulas_);
    if (page.errors.isEmpty()) {
        showStatus(formulas_->isValid() ? baseStatus_ : formulas_->loadError());
    } else {
        QStringList lines;
        for (const tb::FormulaError& e : page.errors)
            lines << QStringLiteral("строка %1: %2").arg(e.line).arg(e.message);
        showStatus(QStringLiteral("Ошибок в формулах: %1. %2")
                       .arg(page.errors.size())
                       .arg(lines.mid(0, 3).join(QStringLiteral("; "))));
    }
    return page.html;
}

void PageWindow::UpdatePreview() {
    previewTimer->stop();
    if (markdown_ && !katexLaid_) {
        // The preview shows formulas with the course's own copy of KaTeX's
        // style sheet and fonts, as the reader will.
        QString error;
        katexLaid_ = tb::layKatexFiles(tb::pageDataFolder(pagePath_), &error);
    }
    const QString html = pageHtml();
    QWebEngineView* view = wbPreview->view();
    // Each page given to the preview has its number: the viewer may still be
    // busy with an older one when a newer comes, and only the newest counts
    // as shown.
    const int generation = ++generation_;
    // A page made from Markdown keeps its head (title, style sheets) while the
    // text changes: only its body is put into the page already shown. The
    // style sheets and fonts stay loaded and the place scrolled to stays.
    const int bodyStart = html.indexOf(QLatin1String("<body>"));
    const int bodyEnd = html.lastIndexOf(QLatin1String("</body>"));
    const QString head = bodyStart < 0 ? QString() : html.left(bodyStart);
    if (markdown_ && previewLoaded_ && bodyStart >= 0 && bodyEnd > bodyStart &&
        head == shownHead_) {
        const QString body = html.mid(bodyStart + 6, bodyEnd - bodyStart - 6);
        const QString args =
            QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact));
        view->page()->runJavaScript(
            QStringLiteral("(function (a) { document.body.innerHTML = a[0]; })(%1);").arg(args),
            QWebEngineScript::ApplicationWorld, [this, generation](const QVariant&) {
                if (!closing_ && generation == generation_)
                    emit previewShown();
            });
    } else {
        shownHead_ = head;
        previewLoaded_ = false;
        // The page's number, for the check once it has loaded; anywhere in
        // the document that the page leaves it.
        const QString marker =
            QStringLiteral("<meta name=\"tb-preview\" content=\"%1\">").arg(generation);
        QString marked = html;
        const int headAt = marked.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
        if (headAt >= 0)
            marked.insert(headAt + 6, marker);
        else
            marked += marker;
        // Given as text with the page's own address as its base: its
        // pictures and style sheets load from its folder, through the
        // viewer's guard.
        view->setHtml(marked, QUrl::fromLocalFile(QFileInfo(pagePath_).absoluteFilePath()));
    }
    emit previewUpdated();
}

void PageWindow::btnSaveClick() {
    if (!btnSave->isEnabled())
        return;
    QString error;
    bool saved = false;
    // A new row's page may name a folder not made yet (the chapter's first
    // page); the window was opened on a path checked to lie below Данные.
    const QString folder = QFileInfo(pagePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        tb::Dialogs::message(
            this,
            QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    if (markdown_) {
        const QString markdown = edSource->toPlainText();
        const QString html = pageHtml();
        const QString status = lblStatus->text();
        if (!tb::layKatexFiles(tb::pageDataFolder(pagePath_), &error)) {
            tb::Dialogs::message(this, error);
            return;
        }
        katexLaid_ = true;
        saved = tb::writePageFiles(pagePath_, html, &markdown, &error);
        baseStatus_ = QStringLiteral("Markdown, формулы в $…$ и $$…$$.");
        if (saved)
            showStatus(QStringLiteral("Сохранено. ") + status);
    } else {
        saved = tb::writePageFiles(pagePath_, edSource->toPlainText(), nullptr, &error);
        if (saved)
            showStatus(QStringLiteral("Сохранено."));
    }
    if (!saved) {
        tb::Dialogs::message(this, error);
        return;
    }
    edSource->document()->setModified(false);
    emit pageSaved(pagePath_);
}

void PageWindow::insertPicture(const QString& file) {
    QString name;
    QString error;
    if (!tb::copyPictureBeside(pagePath_, file, &name, &error)) {
        tb::Dialogs::message(this, error);
        return;
    }
    const QString alt = QFileInfo(name).completeBaseName();
    edSource->insertPlainText(markdown_ ? QStringLiteral("![%1](<%2>)").arg(alt, name)
                                        : QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                                              .arg(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                                                   alt.toHtmlEscaped()));
    edSource->setFocus();
}

void PageWindow::btnPictureClick() {
    tb::Dialogs::OpenFileOptions options;
    options.initialFolder = QFileInfo(pagePath_).absolutePath();
    options.filter = QStringLiteral("Рисунки|*.png;*.jpg;*.jpeg;*.gif;*.svg;*.webp;*.bmp");
    const QString file = tb::Dialogs::openFile(this, QStringLiteral("Рисунок"), options);
    if (!file.isEmpty())
        insertPicture(file);
}

void PageWindow::btnFindNextClick() {
    const QString what = edFind->text();
    if (what.isEmpty()) {
        edFind->setFocus();
        return;
    }
    if (!edSource->find(what)) {
        // From the top once more before saying there is none.
        QTextCursor from = edSource->textCursor();
        edSource->moveCursor(QTextCursor::Start);
        if (!edSource->find(what)) {
            edSource->setTextCursor(from);
            showStatus(QStringLiteral("Не найдено: «%1».").arg(what));
            return;
        }
    }
    edSource->setFocus();
}

bool PageWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edSource->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const QList<QUrl> urls = drag->mimeData()->urls();
            if (!urls.isEmpty() && urls.first().isLocalFile() &&
                isPicture(urls.first().toLocalFile())) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QList<QUrl> urls = drop->mimeData()->urls();
            bool taken = false;
            for (const QUrl& url : urls) {
                if (!url.isLocalFile() || !isPicture(url.toLocalFile()))
                    continue;
                if (!taken)
                    edSource->setTextCursor(
                        edSource->cursorForPosition(drop->position().toPoint()));
                taken = true;
                insertPicture(url.toLocalFile());
            }
            if (taken) {
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PageWindow::closeEvent(QCloseEvent* event) {
    if (edSource->document()->isModified() &&
        !tb::Dialogs::confirm(this, QStringLiteral("Текст страницы не сохранён. Закрыть окно "
                                                   "без сохранения?"))) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace editor
