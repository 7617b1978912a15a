#include "common/pageviewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tb {

namespace {

const QString kBlank = QStringLiteral("about:blank");

// Chromium gives a document without a title its address as the title: the
// whole URL (in one encoding or another), or for a local file just the file
// name, percent-encoded in part. Any such text is taken for "no title".
bool isFallbackTitle(const QString& title, const QUrl& url) {
    if (title.isEmpty() || title == kBlank)
        return true;
    if (QUrl(title) == url)
        return true;
    return url.isLocalFile() &&
           (title == url.fileName() || QUrl::fromPercentEncoding(title.toUtf8()) == url.fileName());
}

}  // namespace

QString PageViewer::missingPageHtml(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
               "<body style=\"font-family: sans-serif; margin: 16px; color: #3b3b3b\">"
               "<h3 style=\"color: #a00000\">Страница не найдена</h3>"
               "<p>Нет файла «%1».</p>"
               "<p style=\"color: #707070; font-size: small\">%2</p>"
               "</body></html>")
        .arg(QFileInfo(native).fileName().toHtmlEscaped(), native.toHtmlEscaped());
}

PageViewer::PageViewer(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
    connect(view_, &QWebEngineView::loadFinished, this,
            [this](bool) { emit navigateComplete(this); });
}

PageViewer::~PageViewer() = default;

void PageViewer::showPage(const QString& pathOrBlank) {
    requested_ = pathOrBlank;
    missing_ = false;
    if (pathOrBlank.isEmpty() || pathOrBlank.compare(kBlank, Qt::CaseInsensitive) == 0) {
        view_->setUrl(QUrl(kBlank));
        return;
    }
    // Stored page references use backslashes. On Windows they are the
    // separator anyway, elsewhere they must become slashes; either way the
    // URL wants slashes.
    QString path = pathOrBlank;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(path).isFile()) {
        // The engine's own page for a missing file is in English and says
        // nothing a student or teacher can act on; ours names the file. It
        // loads like any page, so navigateComplete follows as usual.
        missing_ = true;
        view_->setHtml(missingPageHtml(path), QUrl(kBlank));
        return;
    }
    view_->setUrl(QUrl::fromLocalFile(path));
}

QString PageViewer::documentTitle() const {
    if (missing_)
        return QString();
    const QString title = view_->page()->title();
    return isFallbackTitle(title, view_->page()->url()) ? QString() : title;
}

void PageViewer::focusDocument() {
    view_->setFocus(Qt::OtherFocusReason);
}

bool PageViewer::isPageContentWidget(const QWidget* w) {
    // The mouse over a page goes to the view's render widget (its focus
    // proxy), a child of the QWebEngineView; the view itself is covered by it.
    // Windows of their own (the engine's script alerts) do not count.
    for (const QWidget* c = w; c && !c->isWindow(); c = c->parentWidget()) {
        if (qobject_cast<const QWebEngineView*>(c->parentWidget()))
            return true;
    }
    return false;
}

void prepareWebEngineEnvironment() {
#ifdef Q_OS_UNIX
    // The one platform-specific place of the programs: Chromium's sandbox
    // refuses to run as root on Linux, so WebEngine would not start at all
    // (tests and CI run as root). Ordinary users keep the sandbox.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // WebEngine draws through OpenGL contexts shared with the widgets; this
    // must be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace tb
