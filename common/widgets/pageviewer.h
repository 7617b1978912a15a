#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QWebEngineView;
class QWebEngineProfile;

namespace tb {

// The embedded HTML viewer of both programs, over Qt WebEngine. One class
// hides the engine: the windows only show a page, read its title, give it the
// focus and learn when a navigation has finished.
//
// The pages come from a folder that anyone with the course can change, so a
// page is kept to that folder: it loads its own pages, images, stylesheets and
// scripts from the content folder (the program folder) and below, and nothing
// else. Every request the engine makes passes one check (a request
// interceptor on the viewer's own profile); scripts cannot read files, reach
// the network, open windows, read the clipboard or ask for permissions;
// downloads are cancelled; a link to anything outside the folder opens
// nothing.
//
// The engine's part of a viewer (its profile, page and view) is made when the
// viewer first needs it: to show a page, when it comes on screen, or when
// view() is asked for. A viewer that only ever shows the empty page while
// hidden (the reader's test browser until a test starts) costs the program's
// start nothing, neither a profile nor a renderer process.
class PageViewer : public QWidget {
    Q_OBJECT
public:
    // contentFolder: the program folder, as the windows hold it.
    explicit PageViewer(const QString& contentFolder, QWidget* parent = nullptr);
    ~PageViewer() override;

    // A full file path (platform separators or backslashes, Cyrillic letters
    // and blanks possible) or "about:blank". Returns at once. A missing file
    // shows a short Russian page that names it (missingPageHtml). Empty text
    // shows the blank page, and so does a path that does not lie below the
    // content folder.
    void showPage(const QString& pathOrBlank);
    // What was last passed to showPage().
    const QString& requested() const { return requested_; }
    const QString& contentFolder() const { return contentFolder_; }
    // Whether the last showPage() found no file and shows the notice instead.
    bool showsMissingPage() const { return missing_; }
    // The notice shown for a missing file at path, the file's name and path
    // escaped.
    static QString missingPageHtml(const QString& path);
    // The title of the loaded document; empty text when it has none (also
    // for the missing-file notice).
    QString documentTitle() const;
    // Gives keyboard input to the loaded document.
    void focusDocument();
    // Whether w is (inside) the widget that receives the mouse over a page;
    // the reader's right-click guard asks this.
    static bool isPageContentWidget(const QWidget* w);

    // The engine's view, its guarded page set; made now if the viewer has
    // none yet. Never a view with a page of any other profile.
    QWebEngineView* view();
    // Whether the view has been made.
    bool hasView() const { return view_ != nullptr; }
    // Makes the view now, without showing a page. The first view of the
    // program starts the web engine, which waits a long while for its
    // helper process: work on other threads goes on meanwhile.
    void createView();
    // The zoom of every page the viewer shows; kept until the view is made.
    void setZoomFactor(double factor);
    double zoomFactor() const { return zoom_; }

signals:
    // Raised once a navigation has finished (successfully or not); for the
    // empty page shown before the view is made, from the event loop.
    void navigateComplete(tb::PageViewer* viewer);
    // Raised once, when the view has been made (before its first page).
    void viewCreated(QWebEngineView* view);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the view and the widget its page is drawn on right after the
    // viewer in the window's tab chain, once the latter exists.
    void joinTabChain();

    QString contentFolder_;
    // Both children of the viewer, null until the view is made; the view
    // (and with it its page) is destroyed first, as the engine wants a
    // profile to outlive its pages. The profile owns the request guard.
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QString requested_;
    bool missing_ = false;
    double zoom_ = 1.0;
    // The empty page was asked for before the view was made and has not
    // been loaded yet.
    bool blankPending_ = false;
    // The widget the page was drawn on when the viewer last joined the tab
    // chain; the engine makes a new one now and then (a new renderer), and
    // that one is put in its place in turn.
    QPointer<QWidget> chainedProxy_;
};

// Prepares the process for Qt WebEngine; call it in main() before the
// QApplication is created (tests: from their initMain()). Shares OpenGL
// contexts, as WebEngine needs, switches WebEngine's sandbox off when, and
// only when, the process runs as root (it refuses to start otherwise), and
// exposes the pages to the accessibility bus (a screen reader reads them)
// unless QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is already set.
void prepareWebEngineEnvironment();

// Places widget in the tab chain right after `after` (where it stands, when
// after is null), followed by its focus proxies down to the innermost one
// (for a viewer: its view and the widget the page is drawn on), side by
// side, so that Tab reaches the page once, there: Tab stops at each of them
// that leads to a focus-taking proxy, wherever it lies in the chain, so all
// of them have to move. Returns the innermost widget.
QWidget* chainWithFocusProxies(QWidget* after, QWidget* widget);

}  // namespace tb
