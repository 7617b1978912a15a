/*
 * Runs Qt Test cases against the reader's widgets: reading aloud, the three-picture button, the
 * window frame and the right-click guard. Button and frame tests paint each picture in its own
 * solid colour, so one pixel tells which picture is showing. Mouse input is mostly built by hand
 * and sent straight to the widget, which makes the result immediate; one button test goes through
 * the window system instead. Table-driven tests take their rows from the method of the same name
 * ending in _data, which Qt Test runs first.
 */
#include <QtTest>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QWebEngineView>

#include <map>

#include "common/widgets/pageviewer.h"
#include "reader/widgets/ImageBtn.h"
#include "reader/widgets/framepaint.h"
#include "reader/widgets/readaloud.h"
#include "reader/widgets/rightclickguard.h"

namespace {

// The default 21 x 21 puts pixel 10,10 at the exact centre, which is the pixel shown() samples. A
// picture under 11 pixels either way would have no such pixel.
QPixmap solid(const QColor& c, int w = 21, int h = 21) {
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

// shown() matches these exactly, so they must stay opaque and different from each other.
const QColor kDown(200, 0, 0), kEnter(0, 200, 0), kLeave(0, 0, 200);

// Which of the three pictures the button shows: "D", "E", "L", or "" (none).
QString shown(const TImageBtn& b) {
    // Tested first because a null pixmap has no pixel 10,10 to read; without this the answer would
    // be "?" instead of the empty string.
    if (b.Picture().isNull())
        return QString();
    const QColor c = b.Picture().toImage().pixelColor(10, 10);
    if (c == kDown)
        return "D";
    if (c == kEnter)
        return "E";
    if (c == kLeave)
        return "L";
    return "?";
}

// A button with the three solid pictures at 30,30 on a 100 x 100 host,
// counting its clicks.
struct ButtonOnHost {
    // Must stay declared before the button, which is constructed with its address. As the parent,
    // the host also deletes the button.
    QWidget host;
    TImageBtn* button = new TImageBtn(&host);
    int clicked = 0;
    ButtonOnHost() {
        // Leaves room around the button: it covers 30 to 50 both ways once it has taken the size
        // of its 21 x 21 picture, so 5,5 and 80,80 are off it.
        host.resize(100, 100);
        button->move(30, 30);
        button->setPictureDown(solid(kDown));
        button->setPictureEnter(solid(kEnter));
        button->setPictureLeave(solid(kLeave));
        // The lambda holds the address of this struct, so the struct has to stay where it was
        // built. Using the host as context ends the connection with the host.
        QObject::connect(button, &TImageBtn::clicked, &host, [this] { ++clicked; });
    }
};

// "button" is the one that caused the event and "held" the buttons down after it. A press
// therefore names its button in both, a release has nothing held, and a move has no causing
// button.
void sendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               QPoint pos) {
    // The event can live on the stack because sendEvent delivers it before returning. This path
    // involves no mouse grab and creates no enter or leave events, so tests send those themselves.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Records the events that reach a widget past the application's filters.
class Recorder : public QObject {
public:
    // Kept in order of arrival, since the tests compare the order as well as the types. Qt runs
    // filters on the application before those on a widget, so an event stopped there never gets
    // into this list.
    QVector<QEvent::Type> seen;
    bool eventFilter(QObject*, QEvent* e) override {
        // Other traffic, such as paint or hover events, comes at unpredictable times and would
        // spoil exact comparisons.
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
                seen.append(e->type());
                break;
            default:
                break;
        }
        // Returning false passes the event on, so recording does not change what the widget does.
        return false;
    }
};

// Sizes of the frame pieces.
const std::map<QString, QSize> kPieceSizes = {
    {"f1", {6, 28}},   {"f2", {1, 27}},   {"f3", {9, 27}},   {"f4", {1, 27}},
    {"f5", {6, 36}},   {"f6", {6, 1}},    {"f7", {6, 6}},    {"f8", {1, 6}},
    {"f9", {6, 6}},    {"f10", {1, 56}},  {"f11", {37, 22}}, {"f12", {1, 23}},
    {"f13", {161, 1}}, {"f14", {161, 1}}, {"f15", {1, 53}},  {"f16", {5, 35}}};

// A distinct solid colour per piece, far from the fill colour.
QColor pieceColour(const QString& name) {
    // Drops the leading letter: "f10" gives 10 and the colour (150, 125, 214).
    const int i = name.mid(1).toInt();
    // Red alone differs for each number, so no two pieces share a colour. The parts stay within 0
    // to 255 up to number 17; at 18 red would be 270 and the colour invalid.
    return QColor(i * 15, 255 - i * 13, (i * 47) % 256);
}

QImage solidPiece(const QString& name) {
    // An unknown name gives a null image, the same answer the missing-piece test uses for a piece
    // that cannot be had.
    const auto it = kPieceSizes.find(name);
    if (it == kPieceSizes.end())
        return QImage();
    QImage img(it->second, QImage::Format_RGB888);
    img.fill(pieceColour(name));
    return img;
}

}  // namespace

class TstReaderWidgets : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, so the environment is ready
    // before the web engine can start. It has to be static because no test object exists yet.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    // Without the engine asked for (or any), reading aloud says why in
    // Russian and reads nothing.
    void readAloudWithoutEngineSaysSo() {
        // Asking for an engine name that does not exist makes the outcome independent of the
        // speech engines on the machine. Construction itself reports nothing; the failure comes
        // out of start().
        ReadAloud none(QStringLiteral("нет-такой-службы"));
        QString error;
        QVERIFY(!none.start(QStringLiteral("Предел последовательности."), &error));
        QCOMPARE(error, ReadAloud::kNoEngine);
        QVERIFY(!none.isSpeaking());
        none.stop();  // nothing to stop: harmless
    }
    // --- image button ---

    void newButtonShowsNothing() {
        TImageBtn b;
        QVERIFY(b.Picture().isNull());
        QVERIFY(b.pixmap().isNull());
        QVERIFY(!b.isPressed());
        QVERIFY(!b.isMouseInside());
        QVERIFY(b.PictureDown().isNull() && b.PictureEnter().isNull() && b.PictureLeave().isNull());
        // Mouse traffic over a button without pictures breaks nothing.
        sendMouse(&b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {1, 1});
        sendMouse(&b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {1, 1});
        QVERIFY(b.Picture().isNull());
    }

    void assigningPictures() {
        TImageBtn b;
        // With the pointer away only the leave picture is shown, so setting the other two must
        // leave the button blank.
        QPixmap down = solid(kDown), enter = solid(kEnter);
        b.setPictureDown(down);
        b.setPictureEnter(enter);
        QVERIFY(b.Picture().isNull());
        QVERIFY(b.pixmap().isNull());
        QCOMPARE(b.PictureDown().toImage(), down.toImage());

        // The button keeps its own copy.
        down.fill(Qt::white);
        QCOMPARE(b.PictureDown().toImage().pixelColor(10, 10), kDown);

        // A size unlike the 21 x 21 of the others proves that the button takes its size from this
        // picture.
        b.setPictureLeave(solid(kLeave, 23, 19));
        QCOMPARE(shown(b), QString("L"));
        QVERIFY(!b.pixmap().isNull());
        QCOMPARE(b.size(), QSize(23, 19));  // sized to its picture

        // Still nothing else changes what is shown while the pointer is away.
        b.setPictureEnter(solid(kEnter));
        b.setPictureDown(solid(kDown));
        QCOMPARE(shown(b), QString("L"));
    }

    // A step is an action, with L or R for the mouse button, then optionally where the pointer is.
    // The rows expect D while pressed with the pointer inside, E when merely inside and L when
    // outside. A click counts only if the left button was both pressed and released inside. For
    // instance "left press, off, back on, release" shows E, D, L, D, E and counts one click.
    void mouseStates_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("pictures");  // shown after each step
        QTest::addColumn<int>("clicks");
        // in/out: the pointer over the button or off it.
        QTest::newRow("left click")
            << QStringList{"enter", "pressL", "releaseL in"} << QStringList{"E", "D", "E"} << 1;
        // The right button shows the same pictures as the left but never counts as a click.
        QTest::newRow("right click")
            << QStringList{"enter", "pressR", "releaseR in"} << QStringList{"E", "D", "E"} << 0;
        QTest::newRow("left press, off, release off")
            << QStringList{"enter", "pressL", "moveL out", "releaseL out", "leave"}
            << QStringList{"E", "D", "L", "L", "L"} << 0;
        QTest::newRow("left press, off, back on, release")
            << QStringList{"enter", "pressL", "moveL out", "moveL in", "releaseL in"}
            << QStringList{"E", "D", "L", "D", "E"} << 1;
        QTest::newRow("right press, off, release off")
            << QStringList{"enter", "pressR", "moveR out", "releaseR out"}
            << QStringList{"E", "D", "L", "L"} << 0;
        QTest::newRow("hover and leave") << QStringList{"leave", "enter", "leave", "enter"}
                                         << QStringList{"L", "E", "L", "E"} << 0;
        // A press alone is enough to mark the pointer as inside: the release shows E although no
        // enter event came.
        QTest::newRow("press before any enter")
            << QStringList{"pressL", "releaseL in"} << QStringList{"D", "E"} << 1;
        QTest::newRow("two clicks")
            << QStringList{"enter", "pressL", "releaseL in", "pressL", "releaseL in", "leave"}
            << QStringList{"E", "D", "E", "D", "E", "L"} << 2;
        // Releasing another button than the one pressed still ends the pressed look, but it is no
        // click.
        QTest::newRow("right press, left released")
            << QStringList{"enter", "pressR", "releaseL in"} << QStringList{"E", "D", "E"} << 0;
    }
    void mouseStates() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, pictures);
        QFETCH(int, clicks);
        // The loop indexes both lists with the same i, so a row of unequal lengths must stop here.
        QCOMPARE(steps.size(), pictures.size());

        ButtonOnHost t;
        TImageBtn* b = t.button;
        int& clicked = t.clicked;

        // Both points are in the button's own coordinates, where its pixels run from 0 to 20.
        const QPoint in(10, 10), out(40, 10);  // out: right of the 21 x 21 button
        for (int i = 0; i < steps.size(); ++i) {
            const QStringList parts = steps[i].split(' ');
            const QString& act = parts[0];
            // value(1) gives an empty string when the step has no second word, so such a step
            // happens inside the button.
            const QPoint pos = parts.value(1) == "out" ? out : in;
            // Anything not ending in L is taken as right; "enter" and "leave" ignore the result.
            const Qt::MouseButton button = act.endsWith('L') ? Qt::LeftButton : Qt::RightButton;
            if (act == "enter") {
                QEnterEvent e{QPointF(in), QPointF(in), QPointF(b->mapToGlobal(in))};
                QCoreApplication::sendEvent(b, &e);
            } else if (act == "leave") {
                QEvent e(QEvent::Leave);
                QCoreApplication::sendEvent(b, &e);
            } else if (act.startsWith("press")) {
                sendMouse(b, QEvent::MouseButtonPress, button, button, in);
            } else if (act.startsWith("move")) {
                sendMouse(b, QEvent::MouseMove, Qt::NoButton, button, pos);
            } else if (act.startsWith("release")) {
                sendMouse(b, QEvent::MouseButtonRelease, button, Qt::NoButton, pos);
            } else {
                // A misspelt step fails the row instead of being skipped unnoticed.
                QFAIL(qPrintable("unknown step " + act));
            }
            QVERIFY2(shown(*b) == pictures[i],
                     qPrintable(QString("after step %1 (%2): %3").arg(i).arg(steps[i], shown(*b))));
        }
        QCOMPARE(clicked, clicks);
        // A finished sequence must not leave the button stuck as pressed; only a row ending on a
        // press may do so.
        QVERIFY(!b->isPressed() || steps.last().startsWith("press"));
    }

    void mouseThroughTheWindowSystem() {
        // The same through the platform's own delivery: the press grabs the
        // mouse, so moving off is seen only as moves, not as a leave.
        ButtonOnHost t;
        TImageBtn* b = t.button;
        int& clicked = t.clicked;
        t.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.host));
        // Available only once the host is shown. Positions below are in the host's coordinates:
        // 40,40 is the button's own 10,10.
        QWindow* win = t.host.windowHandle();

        // Starts off the button so that the next move really enters it. Moves may arrive late,
        // hence the QTRY forms that keep handling events while they wait.
        QTest::mouseMove(win, QPoint(5, 5));
        QTRY_COMPARE(shown(*b), QString("L"));
        QTest::mouseMove(win, QPoint(40, 40));
        QTRY_COMPARE(shown(*b), QString("E"));
        QTest::mousePress(win, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(shown(*b), QString("D"));
        QTest::mouseMove(win, QPoint(80, 80));
        QTRY_COMPARE(shown(*b), QString("L"));
        QTest::mouseMove(win, QPoint(41, 41));
        QTRY_COMPARE(shown(*b), QString("D"));
        QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(41, 41));
        QCOMPARE(shown(*b), QString("E"));
        QCOMPARE(clicked, 1);

        // The second round lets go off the button: the leave picture returns, the pressed state
        // ends and the count stays at 1.
        QTest::mousePress(win, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(win, QPoint(80, 80));
        QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(80, 80));
        QTRY_COMPARE(shown(*b), QString("L"));
        QVERIFY(!b->isPressed());
        QCOMPARE(clicked, 1);
    }

    void cornerColourIsNotDrawn() {
        // A red square whose corners (and one inner dot) have the colour of
        // the bottom-left pixel: those pixels show what lies beneath.
        const QColor key(255, 0, 255), red(220, 30, 30), beneath(10, 120, 10);
        // This format has no alpha, so any see-through pixel in the result comes from the button's
        // own drawing.
        QImage img(21, 21, QImage::Format_RGB32);
        img.fill(red);
        for (const QPoint p :
             {QPoint(0, 0), QPoint(20, 0), QPoint(0, 20), QPoint(20, 20), QPoint(10, 10)})
            img.setPixelColor(p, key);
        QWidget host;
        host.resize(60, 60);
        // The host has to paint its window colour itself, or there would be no known colour
        // beneath the button.
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, beneath);
        host.setPalette(pal);
        auto* b = new TImageBtn(&host);
        b->move(20, 20);
        b->setPictureLeave(QPixmap::fromImage(img));
        const QImage shot = host.grab().toImage();
        // The button covers 20 to 40 both ways, so 20,40 on the host is pixel 0,20 of the picture,
        // the one that sets the key colour.
        QCOMPARE(shot.pixelColor(20, 40), beneath);  // bottom-left corner
        QCOMPARE(shot.pixelColor(20, 20), beneath);
        QCOMPARE(shot.pixelColor(40, 40), beneath);
        QCOMPARE(shot.pixelColor(30, 30), beneath);  // the inner dot
        QCOMPARE(shot.pixelColor(21, 21), red);
        QCOMPARE(shot.pixelColor(31, 30), red);
        // Directly above the bottom-right corner: only pixels of the key colour give way, not
        // their neighbours.
        QCOMPARE(shot.pixelColor(40, 39), red);
        // The picture itself is kept as assigned.
        QCOMPARE(b->Picture().toImage().pixelColor(10, 10), key);
    }

    // --- frame ---

    void minimumSize_data() {
        // Width and height are raised separately, to at least 700 and 540, and are otherwise
        // untouched: 733 x 538 becomes 733 x 540 and 699 x 800 becomes 700 x 800.
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        QTest::newRow("designed") << QSize(733, 538) << QSize(733, 540);
        QTest::newRow("too small") << QSize(600, 400) << QSize(700, 540);
        QTest::newRow("narrow") << QSize(699, 800) << QSize(700, 800);
        QTest::newRow("exact") << QSize(700, 540) << QSize(700, 540);
        QTest::newRow("large") << QSize(1000, 700) << QSize(1000, 700);
    }
    void minimumSize() {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QCOMPARE(reader::enforceMinimum(in), out);
    }

    void framePiecesFollowTheEdges_data() {
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        // An odd width pins down the rounding of the centre: 733 / 2 is 366, and 1921 / 2 below is
        // 960.
        QTest::newRow("733 x 540") << 733 << 540;
        QTest::newRow("1000 x 700") << 1000 << 700;
        QTest::newRow("1921 x 1017") << 1921 << 1017;
    }
    void framePiecesFollowTheEdges() {
        QFETCH(int, W);
        QFETCH(int, H);
        const QImage img = reader::PaintFrameImage(W, H, solidPiece);
        QCOMPARE(img.size(), QSize(W, H));
        // Integer division, rounding down as the expected positions of f16 require. At 733 wide
        // the left f16 covers x 266 to 270 and the right one 466 to 470.
        const int C = W / 2;
        // Not a piece name: pieceColour() would read it as number 0 and return pure green, so the
        // loop tests for it first.
        const QString fill = "fill";
        // x, y, what shows there
        const QVector<std::tuple<int, int, QString>> probes = {
            {0, 0, "f1"},
            {5, 27, "f1"},
            {6, 0, "f2"},
            {W - 104, 26, "f2"},
            {W - 103, 0, "f3"},
            {W - 95, 26, "f3"},
            {W - 94, 0, "f4"},
            {W - 7, 26, "f4"},
            {W - 6, 0, "f5"},
            {W - 1, 35, "f5"},
            {0, 28, "f6"},
            {5, H - 7, "f6"},
            {W - 6, 36, "f6"},
            {W - 1, H - 7, "f6"},
            {0, H - 6, "f7"},
            {5, H - 1, "f7"},
            {6, H - 1, "f8"},
            {W - 7, H - 5, "f8"},
            {W - 6, H - 6, "f9"},
            {W - 1, H - 1, "f9"},
            {6, 27, "f10"},
            {W - 526, 82, "f10"},
            {W - 7, 57, "f10"},
            {W - 526, 59, "f10"},
            {W - 525, 59, "f11"},
            {W - 489, 80, "f11"},
            {W - 525, 81, "f10"},
            {W - 488, 58, "f12"},
            {W - 7, 82, "f12"},
            {W - 488, 57, "f10"},
            {6, 84, "f13"},
            {166, 98, "f13"},
            {W - 167, 84, "f14"},
            {W - 7, 98, "f14"},
            {167, 84, fill},
            {W - 168, 98, fill},
            {6, 87, fill},
            {100, 91, fill},
            {W - 7, 95, fill},
            {6, 88, "f13"},
            {W - 7, 94, "f14"},
            {C, 87, fill},
            {C, 99, fill},
            {C, H / 2, fill},
            {6, H - 59, fill},
            {6, H - 58, "f15"},
            {W - 7, H - 6, "f15"},
            {C - 100, H - 49, "f16"},
            {C - 96, H - 15, "f16"},
            {C - 101, H - 49, "f15"},
            {C - 95, H - 49, "f15"},
            {C + 100, H - 49, "f16"},
            {C + 104, H - 15, "f16"},
            {C + 105, H - 49, "f15"},
            {C, H - 49, "f15"},
            {C - 100, H - 50, "f15"},
        };
        // Many probes sit on both sides of a border, so a shift of one pixel fails. At width 733,
        // f11 covers x 208 to 244 and y 59 to 80, with f10 showing left of it and below it. Pieces
        // one row high appear on several rows: f13 shows at y 84, 88 and 98, while 87 and 91 are
        // fill.
        for (const auto& [x, y, what] : probes) {
            const QColor want = what == fill ? reader::kFrameFill : pieceColour(what);
            const QColor got = img.pixelColor(x, y);
            QVERIFY2(got == want, qPrintable(QString("%1 x %2: at %3,%4 expected %5")
                                                 .arg(W)
                                                 .arg(H)
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(what)));
        }
    }

    void frameWithoutAPieceLeavesItsPlaceFilled() {
        const auto loader = [](const QString& name) {
            // A null image stands for a piece that could not be loaded; the others still come.
            return name == "f10" ? QImage() : solidPiece(name);
        };
        const QImage img = reader::PaintFrameImage(733, 540, loader);
        // Inside the strip f10 normally covers, y 27 to 82, and left of f11, so nothing but the
        // fill can show here.
        QCOMPARE(img.pixelColor(100, 40), reader::kFrameFill);
        QCOMPARE(img.pixelColor(0, 0), pieceColour("f1"));
        // A zero width gives a null image, not a crash or an empty picture of some size.
        QVERIFY(reader::PaintFrameImage(0, 540, solidPiece).isNull());
    }

    void programPiecesHaveTheirSizes() {
        for (const auto& [name, size] : kPieceSizes) {
            const QImage img = reader::loadFramePiece(name);
            QVERIFY2(!img.isNull(), qPrintable(name));
            QCOMPARE(img.size(), size);
            // Opened again as a raw file because the loaded image no longer tells how the file was
            // stored.
            QFile f(":/frame/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(30);
            QVERIFY(head.startsWith("BM"));
            // In a BMP file, bytes 28 and 29 hold the bits per pixel, low byte first: 24 and 0
            // give 24. The casts keep a byte above 127 from turning negative where char is signed.
            QCOMPARE(int(quint8(head[28]) | quint8(head[29]) << 8), 24);
        }
        const QImage img = reader::PaintFrameImage(733, 540, reader::loadFramePiece);
        // Repeats the check with the real pieces: the middle of the frame must stay plain fill.
        QCOMPARE(img.pixelColor(366, 300), reader::kFrameFill);
    }

    // --- right-click guard ---

    void guardSwallowsRightClicksOnPagesOnly() {
        tb::PageViewer viewer(QDir::tempPath());
        viewer.resize(300, 200);
        // Created before the page is asked for, so the signal cannot be missed.
        QSignalSpy done(&viewer, &tb::PageViewer::navigateComplete);
        viewer.show();
        viewer.showPage("about:blank");
        QVERIFY(done.wait(20000));
        QWidget* content = nullptr;
        // The view hands its input to an inner widget, found through its focus proxy, which may
        // not be there at once. The assignment is inside the retried condition, so on success
        // content holds the very widget that was checked.
        QTRY_VERIFY_WITH_TIMEOUT(
            (content = viewer.view()->focusProxy() ? viewer.view()->focusProxy() : nullptr) &&
                tb::PageViewer::isPageContentWidget(content),
            10000);

        QTableView table;
        QStandardItemModel model(2, 2);
        table.setModel(&model);
        QPushButton button("Кнопка");
        table.show();
        button.show();

        Recorder onContent, onTable, onButton;
        content->installEventFilter(&onContent);
        // A table view receives its mouse events on the viewport, not on the table itself.
        table.viewport()->installEventFilter(&onTable);
        button.installEventFilter(&onButton);

        reader::RightClickGuard guard;
        QVERIFY(guard.install());
        QVERIFY(guard.isInstalled());

        // Sends the four events a recorder notes. The context menu event is sent explicitly
        // because mouse events delivered this way do not produce one.
        const auto rightClick = [](QWidget* w) {
            sendMouse(w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {10, 10});
            sendMouse(w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {10, 10});
            sendMouse(w, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, {10, 10});
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10),
                                   w->mapToGlobal(QPoint(10, 10)));
            QCoreApplication::sendEvent(w, &menu);
        };
        // Must keep the order in which rightClick sends them, as the lists are compared element by
        // element.
        const QVector<QEvent::Type> all = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                           QEvent::MouseButtonDblClick, QEvent::ContextMenu};

        rightClick(content);
        // Empty means the events were stopped before the widget's own filters ran.
        QVERIFY(onContent.seen.isEmpty());
        rightClick(table.viewport());
        QCOMPARE(onTable.seen, all);
        rightClick(&button);
        QCOMPARE(onButton.seen, all);

        // The left button still reaches the page.
        sendMouse(content, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
        sendMouse(content, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {10, 10});
        // No clearing is needed before this: the right clicks above left the list empty, so it
        // holds just the left pair.
        QCOMPARE(onContent.seen,
                 (QVector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));

        // Removed (the window's destruction), right clicks reach the page again.
        guard.remove();
        QVERIFY(!guard.isInstalled());
        // Drops the left press and release recorded above, so that only the new right click is
        // compared.
        onContent.seen.clear();
        rightClick(content);
        QCOMPARE(onContent.seen, all);

        // Neither the viewer's frame nor the view itself is page content.
        QVERIFY(!tb::PageViewer::isPageContentWidget(&viewer));
        QVERIFY(!tb::PageViewer::isPageContentWidget(&button));
    }
};

// Creates the application and runs the private slots in the order they are declared. The include
// after it brings in the code moc generates for a Q_OBJECT class defined in a .cpp file, without
// which the test would not link.
QTEST_MAIN(TstReaderWidgets)
#include "tst_reader_widgets.moc"
