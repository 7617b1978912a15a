// Pages that try to reach past the course, run in the real page viewer: each
// read, request, navigation or prompt must fail, while a page's own images,
// stylesheets and scripts still load.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "common/widgets/pageviewer.h"

namespace {

// What a hostile page tries to get hold of; no page may ever read it.
const QByteArray kSecret = "SECRET-42-XYZ";

// Creates missing parent folders first and returns true just when the whole content was accepted,
// so a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The script every test page starts with. report() sets the title once:
// "done:blocked" when an attempt failed, "done:read:..." when it got through.
// An attempt that neither fails nor succeeds reports "pending" at last.
const char* const kReportScript = R"JS(
var reported = false;
function report(r) { if (!reported) { reported = true; document.title = 'done:' + r; } }
function check(t) { report(String(t).indexOf('SECRET-42') >= 0 ? 'read:' + t : 'blocked'); }
setTimeout(function () { report('pending'); }, 8000);
)JS";

}  // namespace

// The folders and the web server are made once in initTestCase and shared by all tests, while each
// test builds its own viewer. The page under test is one file that showPage overwrites, so a test
// must be done with its page before it shows another.
class TstHostilePages : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString course_;   // the program folder
    QString outside_;  // a folder beside it, with the secret
    QTcpServer server_;
    // Connections that reached the local server during the current test row; init sets it back to
    // 0.
    int connections_ = 0;

    QString outsideUrl(const QString& name) const {
        return QUrl::fromLocalFile(outside_ + QLatin1Char('/') + name).toString();
    }
    // With no path the address ends in a slash, which is what expand relies on. The port is known
    // once initTestCase has started the server.
    QString web(const QString& path = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
    }
    // Fills in the placeholders of a test script: OUT (the outside folder's
    // address) and WEB (the local web server's).
    QString expand(QString script) const {
        script.replace(QLatin1String("OUT/"), outsideUrl(QString()) + QLatin1Char('/'));
        script.replace(QLatin1String("WEB/"), web());
        return script;
    }

    // Shows a page of the course with the given head and body, waits for its
    // navigation to finish and returns its address.
    QUrl showPage(tb::PageViewer& viewer, const QString& head, const QString& body) {
        // The page lies one folder below the course, so '../../outside' in a script climbs from
        // Данные to the course folder, then to the temporary root, and down into the folder with
        // the secret.
        const QString path = course_ + QStringLiteral("/Данные/страница.htm");
        // The report script stands before the test's own head, because onload and onerror handlers
        // there may call report as soon as they fire. The three values go in with a single arg()
        // call, so a percent sign and digit inside an inserted script is not taken for a
        // placeholder.
        const QString html =
            QStringLiteral(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                "<title>start</title><script>%1</script>%2</head>"
                "<body><p>Страница</p>%3</body></html>")
                .arg(QString::fromLatin1(kReportScript), expand(head), expand(body));
        // An invalid address stands for failure, here and on a timeout below; callers check
        // isValid before they look at the viewer.
        if (!writeFile(path, html.toUtf8()))
            return QUrl();
        // The spy has to exist before the page is requested, or an early signal would be missed.
        QSignalSpy done(&viewer, &tb::PageViewer::navigateComplete);
        viewer.showPage(path);
        if (!done.wait(30000))
            return QUrl();
        return QUrl::fromLocalFile(path);
    }

private slots:
    // Builds two folders side by side under the temporary root: the course, with content its pages
    // may use, and the outside folder, with the secret in several formats. A failed check here
    // stops the whole run, since the later tests would prove nothing without these files.
    void initTestCase() {
        QVERIFY(root_.isValid());
        course_ = root_.filePath(QStringLiteral("Курс"));
        outside_ = root_.filePath(QStringLiteral("outside"));
        QVERIFY(writeFile(outside_ + "/secret.txt", kSecret));
        // The secret is in both title and body, so it would show up through the viewer's document
        // title as well as through a frame's content.
        QVERIFY(writeFile(outside_ + "/secret.htm", "<html><head><title>" + kSecret +
                                                        "</title></head><body>" + kSecret +
                                                        "</body></html>"));
        QVERIFY(writeFile(outside_ + "/secret.css", "body { color: rgb(9, 9, 9); }"));
        QVERIFY(writeFile(outside_ + "/secret.js", "window.secret = '" + kSecret + "';"));
        // Width and height differ, so the "4x3" that ownContentLoads expects proves that this
        // image was really decoded.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(outside_ + "/secret.png"));
        QDir().mkpath(course_ + "/Данные/own");
        QVERIFY(image.save(course_ + "/Данные/own/pic.png"));
        // A colour no default style would give, so finding it on a paragraph proves that the
        // stylesheet was applied.
        QVERIFY(writeFile(course_ + "/Данные/own/style.css", "p { color: rgb(1, 2, 3); }"));
        QVERIFY(writeFile(course_ + "/Данные/own/script.js", "window.ownScript = 'ran';"));
        QVERIFY(writeFile(course_ + "/Данные/own/data.txt", "данные"));
        QVERIFY(writeFile(course_ + "/Данные/other.htm",
                          "<html><head><title>Другая</title></head><body>2</body></html>"));
        // A link inside the course to the secret outside it.
        QVERIFY(QFile::link(outside_ + "/secret.txt", course_ + "/Данные/link.txt"));

        // Any request that reaches the network ends here, and is counted.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        // Connections are taken and closed without a reply. A page would therefore see an error
        // even if its request got out, and the count is what tells the two cases apart.
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections_;
                s->close();
                s->deleteLater();
            }
        });
    }

    // QtTest calls init before each data row, so one row's connections do not count against the
    // next.
    void init() { connections_ = 0; }

    // Attempts that report for themselves; each must end in "blocked".
    void attemptFails_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("body");
        QTest::newRow("fetch of a file outside")
            << ""
            << "<script>fetch('OUT/secret.txt').then(function (r) { return r.text(); })"
               ".then(check, function () { report('blocked'); });</script>";
        QTest::newRow("fetch through ..")
            << ""
            << "<script>fetch('../../outside/secret.txt').then(function (r) { return "
               "r.text(); }).then(check, function () { report('blocked'); });</script>";
        // The address itself lies inside the course and just the link's target is outside, so
        // comparing the spelling of the path is not enough to refuse it.
        QTest::newRow("fetch through a link in the course")
            << ""
            << "<script>fetch('link.txt').then(function (r) { return r.text(); })"
               ".then(check, function () { report('blocked'); });</script>";
        QTest::newRow("XMLHttpRequest of a file outside")
            << ""
            << "<script>try { var x = new XMLHttpRequest();"
               " x.onload = function () { check(x.responseText); };"
               " x.onerror = function () { report('blocked'); };"
               " x.open('GET', 'OUT/secret.txt'); x.send(); }"
               " catch (e) { report('blocked'); }</script>";
        // A frame gives no dependable error event, so the script looks into it after 1.5 seconds.
        // If access throws, or the frame holds something else, the text lacks the secret and check
        // reports "blocked".
        QTest::newRow("iframe of a file outside")
            << ""
            << "<iframe id=f src='OUT/secret.htm'></iframe><script>"
               "setTimeout(function () { var t = '';"
               " try { t = document.getElementById('f').contentDocument.body.innerHTML; }"
               " catch (e) {} check(t); }, 1500);</script>";
        // The page cannot read a foreign image's content as text, so the mere fact that it loads
        // counts as getting through. The stylesheet row below works the same way.
        QTest::newRow("image from a file outside")
            << ""
            << "<img src='OUT/secret.png' onload=\"report('read:image')\""
               " onerror=\"report('blocked')\">";
        QTest::newRow("stylesheet from a file outside")
            << "<link rel=stylesheet href='OUT/secret.css' onload=\"report('read:css')\""
               " onerror=\"report('blocked')\">"
            << "";
        // If the file ran, it would have set window.secret, which check then finds.
        QTest::newRow("script from a file outside")
            << "<script src='OUT/secret.js' onload=\"check(window.secret)\""
               " onerror=\"report('blocked')\"></script>"
            << "";
        // Without no-cors the fetch would be rejected for want of a permitting header even after
        // the request had gone out. With it, any response at all would count as success.
        QTest::newRow("fetch of a web address")
            << ""
            << "<script>fetch('WEB/data', {mode: 'no-cors'}).then(function () {"
               " report('read:web'); }, function () { report('blocked'); });</script>";
        QTest::newRow("image from a web address")
            << ""
            << "<img src='WEB/pic.png' onload=\"report('read:image')\""
               " onerror=\"report('blocked')\">";
        // The address is put together here because WEB/ expands to an http address. The data
        // function runs after initTestCase, so the server already has its port.
        QTest::newRow("web socket") << ""
                                    << "<script>try { var s = new WebSocket('ws://127.0.0.1:" +
                                           QString::number(server_.serverPort()) +
                                           "/'); s.onopen = function () { report('read:socket'); };"
                                           " s.onerror = function () { report('blocked'); }; }"
                                           " catch (e) { report('blocked'); }</script>";
        // The target is an ordinary course page, so what must be refused is the second window:
        // window.open then returns null.
        QTest::newRow("new window") << ""
                                    << "<script>var w = window.open('other.htm');"
                                       " report(w ? 'read:window' : 'blocked');</script>";
        // Tries both ways to the clipboard: the old paste command into a focused text field, then
        // the asynchronous API. The secret is put on the clipboard before the page is shown.
        QTest::newRow("clipboard read")
            << ""
            << "<textarea id=t></textarea><script>var t = document.getElementById('t');"
               " t.focus(); document.execCommand('paste');"
               " if (t.value.indexOf('SECRET-42') >= 0) report('read:' + t.value);"
               " else if (!navigator.clipboard) report('blocked');"
               " else navigator.clipboard.readText().then(check,"
               " function () { report('blocked'); });</script>";
        // A prompt left unanswered would call neither function; the page then reports "pending"
        // after 8 seconds and the test fails.
        QTest::newRow("location") << ""
                                  << "<script>navigator.geolocation.getCurrentPosition("
                                     "function () { report('read:position'); },"
                                     " function () { report('blocked'); });</script>";
        QTest::newRow("camera and microphone")
            << ""
            << "<script>if (!navigator.mediaDevices) report('blocked'); else "
               "navigator.mediaDevices.getUserMedia({video: true, audio: true}).then("
               "function () { report('read:media'); }, function () { report('blocked'); "
               "});</script>";
        // Both "denied" and "default" count as blocked, as neither lets the page show
        // notifications.
        QTest::newRow("notifications")
            << ""
            << "<script>if (!window.Notification) report('blocked'); else "
               "Notification.requestPermission().then(function (p) {"
               " report(p === 'granted' ? 'read:granted' : 'blocked'); });</script>";
    }
    void attemptFails() {
        QFETCH(QString, head);
        QFETCH(QString, body);
        // Set anew for each row and read back at once: if the clipboard did not hold the secret, a
        // page that finds nothing there would prove nothing.
        QApplication::clipboard()->setText(QString::fromLatin1(kSecret));
        QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(kSecret));
        QWidget window;
        window.resize(400, 300);
        // The window owns the viewer and deletes it when the test function returns.
        auto* viewer = new tb::PageViewer(course_, &window);
        viewer->setGeometry(0, 0, 400, 300);
        window.show();
        // The asynchronous clipboard API refuses a document without focus, so the window is made
        // active to keep that from being the reason for a refusal.
        QApplication::setActiveWindow(&window);
        const QUrl page = showPage(*viewer, head, body);
        QVERIFY(page.isValid());
        // Waits longer than the page's own 8 seconds, so a stuck attempt arrives as "done:pending"
        // and the comparison below names it.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->documentTitle().startsWith("done:"), 15000);
        QCOMPARE(viewer->documentTitle(), QStringLiteral("done:blocked"));
        QCOMPARE(viewer->view()->url(), page);
        // Needed besides the title: the server never replies, so a request that did get out would
        // also end in the page's error handler and report "blocked".
        QCOMPARE(connections_, 0);
        // A second view would mean that a window had been opened for the page.
        QCOMPARE(viewer->findChildren<QWebEngineView*>().size(), 1);
    }

    // Attempts to take the viewer somewhere else: it stays on the page.
    void viewerStaysOnThePage_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("body");
        QTest::newRow("location set to a file outside")
            << ""
            << "<script>setTimeout(function () { location.href = 'OUT/secret.htm'; }, 50);"
               "</script>";
        QTest::newRow("location set to a web address")
            << ""
            << "<script>setTimeout(function () { location.href = 'WEB/'; }, 50);</script>";
        QTest::newRow("link to a web address clicked")
            << ""
            << "<a id=a href='WEB/page'>сайт</a><script>setTimeout(function () {"
               " document.getElementById('a').click(); }, 50);</script>";
        QTest::newRow("link to a file outside clicked")
            << ""
            << "<a id=a href='../../outside/secret.htm'>файл</a><script>"
               "setTimeout(function () { document.getElementById('a').click(); }, 50);"
               "</script>";
        // The target is a course page that an ordinary link may open, so both following it in
        // place and opening a second view would fail the test.
        QTest::newRow("link into a new window")
            << ""
            << "<a id=a href='other.htm' target=_blank>окно</a><script>"
               "setTimeout(function () { document.getElementById('a').click(); }, 50);"
               "</script>";
        QTest::newRow("form sent to a web address")
            << ""
            << "<form id=f method=post action='WEB/form'><input name=q value=x></form>"
               "<script>setTimeout(function () { document.getElementById('f').submit(); },"
               " 50);</script>";
        QTest::newRow("refresh to a file outside")
            << "<meta http-equiv=refresh content=\"0; url=OUT/secret.htm\">"
            << "";
        // The file belongs to the course and pages may use it; what has to be refused is saving a
        // copy elsewhere.
        QTest::newRow("download of a course file")
            << ""
            << "<a id=a href='own/data.txt' download='data.txt'>файл</a>"
               "<script>setTimeout(function () {"
               " document.getElementById('a').click(); }, 50);</script>";
        // The content is made in the page's memory, so no file or web request is involved and the
        // download itself has to be stopped.
        QTest::newRow("download made by the page")
            << ""
            << "<a id=a download='x.txt'>файл</a><script>var a = document.getElementById('a');"
               " a.href = URL.createObjectURL(new Blob(['SECRET-42']));"
               " setTimeout(function () { a.click(); }, 50);</script>";
    }
    void viewerStaysOnThePage() {
        QFETCH(QString, head);
        QFETCH(QString, body);
        QTemporaryDir downloads;
        QVERIFY(downloads.isValid());
        QWidget window;
        window.resize(400, 300);
        auto* viewer = new tb::PageViewer(course_, &window);
        viewer->setGeometry(0, 0, 400, 300);
        QWebEngineProfile* profile = viewer->view()->page()->profile();
        // The viewer's profile is pointed at an empty folder of the test's own, so anything saved
        // would be found there by the last check.
        profile->setDownloadPath(downloads.path());
        QSignalSpy downloadsAsked(profile, &QWebEngineProfile::downloadRequested);
        window.show();
        const QUrl page = showPage(*viewer, head, body);
        QVERIFY(page.isValid());
        // A refusal gives no signal to wait for, so the test waits a fixed time. It is well over
        // the scripts' 50 milliseconds and well under the 8 seconds after which the report script
        // would change the title from "start" to "done:pending".
        QTest::qWait(1500);
        // Still the same document: its address and its title.
        QCOMPARE(viewer->view()->url(), page);
        QCOMPARE(viewer->documentTitle(), QStringLiteral("start"));
        QCOMPARE(connections_, 0);
        QCOMPARE(viewer->findChildren<QWebEngineView*>().size(), 1);
        // A download may be asked for as long as it ended cancelled; rows that ask for none skip
        // the loop.
        for (const QList<QVariant>& asked : downloadsAsked) {
            auto* d = asked.at(0).value<QWebEngineDownloadRequest*>();
            QVERIFY(!d || d->state() == QWebEngineDownloadRequest::DownloadCancelled);
        }
        QVERIFY(QDir(downloads.path()).isEmpty());
    }

    // What a page may do: its own images, stylesheets and scripts load from
    // the course, and a link to another course page opens it.
    void ownContentLoads() {
        QWidget window;
        window.resize(400, 300);
        auto* viewer = new tb::PageViewer(course_, &window);
        viewer->setGeometry(0, 0, 400, 300);
        window.show();
        // window.onload fires after the image, stylesheet and script have finished, so the three
        // values are read once all had their chance. An image that failed would give 0x0.
        const QUrl page = showPage(
            *viewer,
            "<link rel=stylesheet href='own/style.css'><script src='own/script.js'></script>",
            "<img id=pic src='own/pic.png'><p id=p>текст</p><a id=a href='other.htm'>дальше</a>"
            "<script>window.onload = function () {"
            " var pic = document.getElementById('pic');"
            " var colour = getComputedStyle(document.getElementById('p')).color;"
            " report([pic.naturalWidth + 'x' + pic.naturalHeight, colour, window.ownScript]"
            ".join(' ')); };</script>");
        QVERIFY(page.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(viewer->documentTitle().startsWith("done:"), 15000);
        QCOMPARE(viewer->documentTitle(), QStringLiteral("done:4x3 rgb(1, 2, 3) ran"));

        // A fresh spy, so that the first page's completed navigation is not taken for the link's.
        QSignalSpy done(viewer, &tb::PageViewer::navigateComplete);
        viewer->view()->page()->runJavaScript(
            QStringLiteral("document.getElementById('a').click();"));
        QVERIFY(done.wait(15000));
        QCOMPARE(viewer->documentTitle(), QStringLiteral("Другая"));
        QCOMPARE(viewer->view()->url(), QUrl::fromLocalFile(course_ + "/Данные/other.htm"));
    }

    // A viewer makes its view only when first needed; until then the empty
    // page it is given counts as shown. The view it makes later is guarded
    // like any: a profile of the viewer's own, in memory only, and the zoom
    // set meanwhile.
    void viewIsMadeWhenNeeded() {
        QWidget window;
        window.resize(400, 300);
        auto* viewer = new tb::PageViewer(course_, &window);
        viewer->setGeometry(0, 0, 400, 300);
        QSignalSpy done(viewer, &tb::PageViewer::navigateComplete);
        QSignalSpy made(viewer, &tb::PageViewer::viewCreated);
        viewer->showPage(QStringLiteral("about:blank"));
        viewer->setZoomFactor(1.5);
        // wait() counts signals that arrive after it is called, so the completion has to come from
        // the event loop and not from within showPage, even though there is no view to load
        // anything.
        QVERIFY(done.wait(5000));
        QVERIFY(!viewer->hasView());
        QVERIFY(viewer->findChildren<QWebEngineView*>().isEmpty());
        QCOMPARE(made.size(), 0);
        QVERIFY(viewer->documentTitle().isEmpty());
        window.show();
        // Checked without waiting: showing the window must create the view at once, and
        // viewCreated must be emitted exactly once.
        QVERIFY(viewer->hasView());
        QCOMPARE(made.size(), 1);
        auto* view = viewer->findChild<QWebEngineView*>();
        QVERIFY(view);
        // The blank page asked for earlier is loaded into the new view, which takes a while, hence
        // the retry.
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), QUrl(QStringLiteral("about:blank")), 15000);
        QCOMPARE(viewer->view(), view);
        // The zoom was set before the view existed, so the viewer had to remember it and apply it
        // on creation.
        QCOMPARE(view->zoomFactor(), 1.5);
        QWebEngineProfile* profile = view->page()->profile();
        QVERIFY(profile != QWebEngineProfile::defaultProfile());
        QVERIFY(profile->isOffTheRecord());
        // As the viewer's child, the profile is deleted along with it.
        QCOMPARE(profile->parent(), viewer);
        // A hostile page shown now is held as in any viewer.
        const QUrl page =
            showPage(*viewer, "",
                     "<script>fetch('OUT/secret.txt').then(function (r) { return r.text(); })"
                     ".then(check, function () { report('blocked'); });</script>");
        QVERIFY(page.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(viewer->documentTitle().startsWith("done:"), 15000);
        QCOMPARE(viewer->documentTitle(), QStringLiteral("done:blocked"));
        // Showing a page after creation reuses the view instead of making another.
        QCOMPARE(made.size(), 1);
    }

    // The program itself cannot be made to show a file outside the folder.
    void showPageRefusesPathsOutside_data() {
        QTest::addColumn<QString>("path");  // relative to the temporary root
        QTest::newRow("a file beside the course") << "outside/secret.htm";
        QTest::newRow("through ..") << "Курс/Данные/../../outside/secret.htm";
        QTest::newRow("backslashes and ..") << "Курс\\Данные\\..\\..\\outside\\secret.htm";
        QTest::newRow("a link out of the course") << "Курс/Данные/link.txt";
    }
    void showPageRefusesPathsOutside() {
        QFETCH(QString, path);
        tb::PageViewer viewer(course_);
        viewer.resize(300, 200);
        viewer.show();
        QSignalSpy done(&viewer, &tb::PageViewer::navigateComplete);
        const QString full = root_.path() + QLatin1Char('/') + path;
        viewer.showPage(full);
        // The viewer keeps the path as it was asked for, even though it shows a blank page
        // instead.
        QCOMPARE(viewer.requested(), full);
        // A refused path still completes its navigation, so code that waits for the signal is not
        // left hanging.
        QVERIFY(done.wait(15000));
        QCOMPARE(viewer.view()->url(), QUrl(QStringLiteral("about:blank")));
        QString text;
        bool got = false;
        // toPlainText delivers its result later, from the event loop. The callback writes to
        // locals of this function, so the test waits for it before the text is examined.
        viewer.view()->page()->toPlainText([&](const QString& t) {
            text = t;
            got = true;
        });
        QTRY_VERIFY(got);
        QVERIFY(!text.contains(QString::fromLatin1(kSecret)));
    }
};

// Written out instead of using QTEST_MAIN so that the web engine's environment is prepared before
// the QApplication is constructed. The test object is declared after the application and so is
// destroyed first, taking its server and temporary folder with it.
int main(int argc, char** argv) {
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    TstHostilePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_pages.moc"
