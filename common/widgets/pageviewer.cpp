#include "common/widgets/pageviewer.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "common/course/pagepaths.h"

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

// What a page may reach: a file below the content folder, and the empty page.
// Inline data and the page's own in-memory objects (data:, blob:) never leave
// the engine. Everything else (other files, any network address, the
// engine's internal pages) is refused.
bool mayReach(const QString& folder, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("blob"))
        return true;
    return url.isLocalFile() && liesInsideFolder(folder, url.toLocalFile());
}

// The one check that every request of a viewer's pages passes: the page
// itself and its frames, images, stylesheets, scripts, fonts, media, workers,
// fetch and XMLHttpRequest, web sockets, pings.
class ContentGuard : public QWebEngineUrlRequestInterceptor {
public:
    ContentGuard(const QString& folder, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), folder_(folder) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!mayReach(folder_, info.requestUrl()))
            info.block(true);
    }

private:
    const QString folder_;
};

// The page of a viewer: navigations stay below the content folder, no window
// is opened, no file is chosen, every permission is refused.
class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(const QString& folder, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), folder_(folder) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
    }

protected:
    // A link to a web address (or to a file elsewhere) opens nothing: the
    // textbook's pages have no business outside the course.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return mayReach(folder_, url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }

private:
    const QString folder_;
};

void lockDown(QWebEngineSettings* s) {
    // A local page must reach local files to load its own images,
    // stylesheets and scripts (the engine refuses even those without this);
    // which files it reaches is the guard's affair. Remote addresses are
    // refused both here and by the guard.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // A file dropped onto the viewer would be shown in place of the page.
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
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

PageViewer::PageViewer(const QString& contentFolder, QWidget* parent)
    : QWidget(parent), contentFolder_(stripTrailingSeparator(contentFolder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Until the view is made the viewer itself stands where the page will be
    // in the tab chain; the window can place it there already.
    setFocusPolicy(Qt::StrongFocus);
}

PageViewer::~PageViewer() {
    // The page before its profile.
    delete view_;
}

void PageViewer::createView() {
    if (view_)
        return;
    // A profile of the viewer's own, kept in memory only: nothing a page
    // stores outlives the program, and its guard and its downloads are this
    // viewer's alone.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new ContentGuard(contentFolder_, profile_));
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    lockDown(profile_->settings());
    // Nothing is ever saved from a page.
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
    view_ = new QWebEngineView(this);
    auto* page = new GuardedPage(contentFolder_, profile_, view_);
    lockDown(page->settings());
    view_->setPage(page);
    view_->setZoomFactor(zoom_);

    layout()->addWidget(view_);
    // Shown with the viewer at once, not from the event loop as a widget
    // added to a visible parent would be.
    view_->show();
    // A focus proxy inside a widget pulls the widget in the tab chain to the
    // proxy's place: the view, made last, first comes to the viewer's place.
    // setTabOrder moves only a widget that takes focus itself.
    const Qt::FocusPolicy viewPolicy = view_->focusPolicy();
    if (viewPolicy == Qt::NoFocus)
        view_->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(this, view_);
    view_->setFocusPolicy(viewPolicy);
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(view_);
    view_->installEventFilter(this);
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool) {
        joinTabChain();
        emit navigateComplete(this);
    });
    emit viewCreated(view_);
}

QWebEngineView* PageViewer::view() {
    createView();
    if (blankPending_) {
        blankPending_ = false;
        view_->setUrl(QUrl(kBlank));
        joinTabChain();
    }
    return view_;
}

void PageViewer::setZoomFactor(double factor) {
    zoom_ = factor;
    if (view_)
        view_->setZoomFactor(factor);
}

void PageViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (view_)
        return;
    createView();
    // The empty page asked for while hidden is loaded from the event loop,
    // unless another page is shown first: the test panel shows its question
    // right after the panel comes up, and loading the empty page as well
    // would cost that navigation.
    if (blankPending_)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (blankPending_)
                    view();
            },
            Qt::QueuedConnection);
}

void PageViewer::joinTabChain() {
    // The engine makes the widget a page is drawn on with the view's first
    // navigation, at the end of the window's tab chain; the view itself
    // may have come long after the viewer was placed in the chain.
    if (!view_ || !view_->focusProxy() || view_->focusProxy() == chainedProxy_)
        return;
    chainedProxy_ = view_->focusProxy();
    chainWithFocusProxies(nullptr, this);
}

bool PageViewer::eventFilter(QObject* watched, QEvent* event) {
    // A widget the engine adds to the view is the new surface of its page:
    // it takes the old one's place in the tab chain once it is the view's
    // focus proxy, which the engine makes it right after adding it.
    if (watched == view_ &&
        (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) &&
        static_cast<QChildEvent*>(event)->child()->isWidgetType())
        QMetaObject::invokeMethod(this, &PageViewer::joinTabChain, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

QWidget* chainWithFocusProxies(QWidget* after, QWidget* widget) {
    // setTabOrder moves only a widget that takes focus itself and has no
    // focus proxy: each is made such for the move and restored afterwards.
    QList<QWidget*> chain{widget};
    while (chain.last()->focusProxy())
        chain << chain.last()->focusProxy();
    QList<QWidget*> proxies;
    QList<Qt::FocusPolicy> policies;
    for (QWidget* w : chain) {
        proxies << w->focusProxy();
        policies << w->focusPolicy();
        w->setFocusProxy(nullptr);
        if (w->focusPolicy() == Qt::NoFocus)
            w->setFocusPolicy(Qt::TabFocus);
    }
    for (QWidget* w : chain) {
        if (after)
            QWidget::setTabOrder(after, w);
        after = w;
    }
    for (int i = int(chain.size()) - 1; i >= 0; --i) {
        chain[i]->setFocusPolicy(policies[i]);
        chain[i]->setFocusProxy(proxies[i]);
    }
    return chain.last();
}

void PageViewer::showPage(const QString& pathOrBlank) {
    requested_ = pathOrBlank;
    missing_ = false;
    // Stored page references use backslashes. On Windows they are the
    // separator anyway, elsewhere they must become slashes; either way the
    // URL wants slashes. "." and ".." are taken out here, as the check does.
    QString path = pathOrBlank;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.compare(kBlank, Qt::CaseInsensitive) == 0 ||
        !liesInsideFolder(contentFolder_, path)) {
        if (!view_) {
            // Nothing to load yet: the empty page is what the view will show
            // when it is made. The navigation counts as finished.
            blankPending_ = true;
            QMetaObject::invokeMethod(
                this, [this] { emit navigateComplete(this); }, Qt::QueuedConnection);
            return;
        }
        blankPending_ = false;
        view_->setUrl(QUrl(kBlank));
        joinTabChain();
        return;
    }
    createView();
    blankPending_ = false;
    path = QDir::cleanPath(path);
    if (!QFileInfo(path).isFile()) {
        // The engine's own page for a missing file is in English and says
        // nothing a student or teacher can act on; ours names the file. It
        // loads like any page, so navigateComplete follows as usual.
        missing_ = true;
        view_->setHtml(missingPageHtml(path), QUrl(kBlank));
    } else {
        view_->setUrl(QUrl::fromLocalFile(path));
    }
    joinTabChain();
}

QString PageViewer::documentTitle() const {
    if (missing_ || !view_)
        return QString();
    const QString title = view_->page()->title();
    return isFallbackTitle(title, view_->page()->url()) ? QString() : title;
}

void PageViewer::focusDocument() {
    // Without a view there is no document yet; the viewer is hidden then.
    if (view_)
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
    // The web engine reports its GL set-up at every start, lines that read
    // like errors in a user's terminal; QT_LOGGING_RULES brings them back.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    // The engine keeps a page away from the accessibility bus on Linux
    // unless this variable is set when it starts: a screen reader would find
    // every page empty. Set unless the user's environment says otherwise.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // The engine sets this one (for Mesa's texture compression) while it
    // starts, when the start's worker threads may be reading the environment
    // (the font configuration, FreeType and OpenSSL read it without Qt's
    // lock): a variable added then makes the C library move the whole list,
    // and such a reader crashed now and then. Set here, before any thread,
    // the engine's setting only replaces its value.
    if (!qEnvironmentVariableIsSet("force_s3tc_enable"))
        qputenv("force_s3tc_enable", "true");
    // WebEngine draws through OpenGL contexts shared with the widgets; this
    // must be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace tb
