// The reader's painted window frame, driven through the main window: its
// size, the frame picture against the artwork at several sizes, the title
// strip and window buttons, and the right-click guard.

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "common/course/passwords.h"
#include "common/db/dataset.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "reader/widgets/ImageBtn.h"
#include "reader/widgets/framepaint.h"
#include "reader/widgets/rightclickguard.h"
#include "support/fixture.h"
#include "tst_reader_harness.h"

using tbtest::kLoadTimeout;
using Outcome = ReaderProgram::Outcome;

namespace {
QImage piece(const char* name) {
    return QImage(QStringLiteral(":/frame/") + QLatin1String(name))
        .convertToFormat(QImage::Format_RGB32);
}

// Whether the picture holds the piece, at its own size, at x, y.
bool holds(const QImage& img, int x, int y, const QImage& p) {
    if (x < 0 || y < 0 || x + p.width() > img.width() || y + p.height() > img.height())
        return false;
    for (int j = 0; j < p.height(); ++j)
        for (int i = 0; i < p.width(); ++i)
            if (img.pixel(x + i, y + j) != p.pixel(i, j))
                return false;
    return true;
}

// Where along row y the piece stands (left edges).
QList<int> findAlongRow(const QImage& img, int y, const QImage& p) {
    QList<int> found;
    for (int x = 0; x + p.width() <= img.width(); ++x)
        if (holds(img, x, y, p))
            found << x;
    return found;
}

// Records the events that reach one object (after the application's filters).
class Recorder : public QObject {
public:
    QList<QEvent::Type> seen;
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
                seen << e->type();
                break;
            default:
                break;
        }
        return false;
    }
};

void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& local,
               Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Sends an event kind with the right button to a widget.
void sendRight(QWidget* target, const QString& kind) {
    const QPoint p(5, 5);
    if (kind == QLatin1String("context")) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, target->mapToGlobal(p));
        QApplication::sendEvent(target, &e);
        return;
    }
    const QEvent::Type type = kind == QLatin1String("press")     ? QEvent::MouseButtonPress
                              : kind == QLatin1String("release") ? QEvent::MouseButtonRelease
                                                                 : QEvent::MouseButtonDblClick;
    sendMouse(target, type, Qt::RightButton, p,
              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton);
}
}  // namespace

class TstReaderFrame : public tbtest::ReaderTest {
    Q_OBJECT

    QImage frame() {
        return ui<QLabel>("imgFon")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The frame picture fits the window and its pieces stand where a W x H
    // frame has them: the right-hand ones at the right edge, the bottom ones
    // at the bottom, the ornaments 200 px apart around the middle.
    void checkFrame() {
        const int W = w().width();
        const int H = w().height();
        QCOMPARE(ui<QLabel>("imgFon")->geometry(), QRect(0, 0, W, H));
        const QImage img = frame();
        QCOMPARE(img.size(), QSize(W, H));

        QVERIFY(holds(img, 0, 0, piece("f1")));
        QVERIFY(holds(img, W - 103, 0, piece("f3")));
        QVERIFY(holds(img, W - 6, 0, piece("f5")));
        QVERIFY(holds(img, 0, H - 6, piece("f7")));
        QVERIFY(holds(img, W - 6, H - 6, piece("f9")));
        QVERIFY(holds(img, W - 525, 59, piece("f11")));
        // Stretched bands, read where nothing else is drawn over them.
        const QImage f4 = piece("f4"), f6 = piece("f6"), f8 = piece("f8"), f12 = piece("f12"),
                     f14 = piece("f14"), f15 = piece("f15");
        for (int y = 0; y < 27; ++y)
            QCOMPARE(img.pixel(W - 50, y), f4.pixel(0, y));
        for (int x = 0; x < 6; ++x)
            QCOMPARE(img.pixel(W - 6 + x, H / 2), f6.pixel(x, 0));
        // The footer band covers the bottom edge's top row.
        for (int y = 1; y < 6; ++y)
            QCOMPARE(img.pixel(W - 20, H - 6 + y), f8.pixel(0, y));
        QCOMPARE(img.pixel(W - 100, 58), f12.pixel(0, 0));
        QCOMPARE(img.pixel(W - 100, 82), f12.pixel(0, f12.height() - 1));
        for (int x = 0; x < 161; ++x)
            QCOMPARE(img.pixel(W - 167 + x, 85), f14.pixel(x, 0));
        for (int y = 0; y < 53; ++y)
            QCOMPARE(img.pixel(W - 30, H - 58 + y), f15.pixel(0, y));
        // The background between header and footer.
        QCOMPARE(QColor(img.pixel(W - 10, H / 2)), reader::kFrameFill);
        // The two footer ornaments, and nowhere else along their row.
        const int C = W / 2;
        QCOMPARE(findAlongRow(img, H - 49, piece("f16")), (QList<int>{C - 100, C + 100}));
        // Exactly the picture of a W x H frame.
        QCOMPARE(img, reader::PaintFrameImage(W, H, &reader::loadFramePiece)
                          .convertToFormat(QImage::Format_RGB32));
    }

    QWidget* pageContent() {
        for (QWidget* c : ui<tb::PageViewer>("WebBrowser")->findChildren<QWidget*>())
            if (tb::PageViewer::isPageContentWidget(c) && c->isVisible())
                return c;
        return nullptr;
    }

private slots:
    void init() {
        QVERIFY(newSession());
        QVERIFY(f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Первая')"));
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES ('Смирнова', ?1)",
                        {tb::PasswordHash(QStringLiteral("1"))}));
        QVERIFY(!f->writePage(QStringLiteral("\\Данные\\0. Справка\\Help.htm"),
                              QStringLiteral("Справка"))
                     .isEmpty());
        QCOMPARE(startReader({"OK|Смирнова|1"}), Outcome::Run);
    }
    void cleanup() { endSession(true); }

    void opensAt733x540() {
        QVERIFY(w().isVisible());
        QCOMPARE(w().size(), QSize(733, 540));
        QVERIFY(w().windowFlags() & Qt::FramelessWindowHint);
        checkFrame();
        // Painted once: a repaint of the window shows the same picture.
        const qint64 key = ui<QLabel>("imgFon")->pixmap().cacheKey();
        w().repaint();
        QCOMPARE(ui<QLabel>("imgFon")->pixmap().cacheKey(), key);
    }

    void titleStripAndButtons() {
        QCOMPARE(ui<QLabel>("lblTop")->geometry(), QRect(0, 0, 733, 29));
        QCOMPARE(ui<QLabel>("lblTop")->text(), QString());
        QCOMPARE(ui<TImageBtn>("btnMinimize")->geometry(), QRect(661, 3, 21, 21));
        QCOMPARE(ui<TImageBtn>("btnMaximize")->geometry(), QRect(684, 3, 21, 21));
        QCOMPARE(ui<TImageBtn>("btnClose")->geometry(), QRect(707, 3, 21, 21));
        for (TImageBtn* b : {ui<TImageBtn>("btnMinimize"), ui<TImageBtn>("btnMaximize"),
                             ui<TImageBtn>("btnClose")}) {
            QVERIFY(!b->PictureLeave().isNull());
            QVERIFY(!b->PictureEnter().isNull());
            QVERIFY(!b->PictureDown().isNull());
            QCOMPARE(b->Picture().cacheKey(), b->PictureLeave().cacheKey());
        }
        QCOMPARE(ui<QLabel>("Label1")->text(), QStringLiteral("Сельвара"));
        QCOMPARE(ui<QLabel>("Label1")->geometry(), QRect(6, 6, 399, 13));
        QCOMPARE(ui<QLabel>("Label1")->palette().color(QPalette::WindowText),
                 QColor(0x04, 0x2F, 0x5E));
        QCOMPARE(ui<QLabel>("imgeBook")->geometry(), QRect(29, 36, 40, 37));
        QCOMPARE(ui<QLabel>("imgeBook")->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!ui<QLabel>("imgeBook")->pixmap().mask().isNull());
        // The student's name is kept up to date but never shown.
        QVERIFY(ui<QLabel>("DBText1")->isHidden());
        QCOMPARE(ui<QLabel>("DBText1")->text(), QStringLiteral("Смирнова"));
        // Widening moves the window buttons and stretches the title strip.
        w().resize(833, 540);
        QTRY_COMPARE(ui<QLabel>("lblTop")->width(), 833);
        QCOMPARE(ui<TImageBtn>("btnClose")->geometry(), QRect(807, 3, 21, 21));
    }

    void stacking_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("top");
        QTest::newRow("title strip") << QPoint(500, 10) << "lblTop";
        QTest::newRow("product title over the strip") << QPoint(10, 10) << "Label1";
        QTest::newRow("close button over the strip") << QPoint(717, 13) << "btnClose";
        QTest::newRow("minimise button") << QPoint(671, 13) << "btnMinimize";
        QTest::newRow("book") << QPoint(45, 50) << "imgeBook";
        QTest::newRow("fraction over the header") << QPoint(100, 40) << "Label2";
        QTest::newRow("header band") << QPoint(230, 60) << "imgFon";
        QTest::newRow("section button over the frame") << QPoint(300, 55) << "btnLections";
        QTest::newRow("caption over the frame") << QPoint(400, 95) << "lblCaption";
    }
    void stacking() {
        QFETCH(QPoint, at);
        QFETCH(QString, top);
        if (top == QLatin1String("lblCaption"))
            ui<QLabel>("lblCaption")->setText(QStringLiteral("Заголовок"));
        QWidget* c = w().childAt(at);
        QVERIFY(c);
        QCOMPARE(c->objectName(), top);
    }

    void repaintedAfterMaximiseAndRestore() {
        const QSize normal = w().size();
        QTest::mouseClick(ui<TImageBtn>("btnMaximize"), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(w().isMaximized());
        QTRY_VERIFY(w().size() != normal);
        QTRY_COMPARE(ui<QLabel>("imgFon")->size(), w().size());
        checkFrame();
        QTest::mouseClick(ui<TImageBtn>("btnMaximize"), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!w().isMaximized());
        QTRY_COMPARE(w().size(), normal);
        QTRY_COMPARE(ui<QLabel>("imgFon")->size(), normal);
        checkFrame();
    }

    void doubleClickOnTheTitleToggles_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("title strip") << "lblTop";
        QTest::newRow("product title") << "Label1";
    }
    void doubleClickOnTheTitleToggles() {
        QFETCH(QString, label);
        auto* l = w().findChild<QLabel*>(label);
        QVERIFY(l);
        const QPoint p(20, 5);
        for (const bool maximised : {true, false}) {
            sendMouse(l, QEvent::MouseButtonPress, Qt::LeftButton, p, Qt::LeftButton);
            sendMouse(l, QEvent::MouseButtonRelease, Qt::LeftButton, p, Qt::NoButton);
            sendMouse(l, QEvent::MouseButtonDblClick, Qt::LeftButton, p, Qt::LeftButton);
            sendMouse(l, QEvent::MouseButtonRelease, Qt::LeftButton, p, Qt::NoButton);
            QTRY_COMPARE(w().isMaximized(), maximised);
            QTRY_COMPARE(ui<QLabel>("imgFon")->size(), w().size());
        }
        checkFrame();
    }

    void paintFrameAtOtherSizes_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("painted");
        QTest::newRow("larger") << QSize(900, 650) << QSize(900, 650);
        QTest::newRow("odd width") << QSize(1001, 777) << QSize(1001, 777);
        QTest::newRow("too narrow and low") << QSize(600, 400) << QSize(700, 540);
        QTest::newRow("too low") << QSize(800, 300) << QSize(800, 540);
        QTest::newRow("smallest") << QSize(700, 540) << QSize(700, 540);
    }
    void paintFrameAtOtherSizes() {
        QFETCH(QSize, asked);
        QFETCH(QSize, painted);
        w().resize(asked);
        QTRY_COMPARE(w().size(), asked);
        w().PaintFrame();
        QTRY_COMPARE(w().size(), painted);
        checkFrame();
    }

    // The two footer ornaments at the centre -100 and +100 stay in sight at
    // the normal size and maximised: the search entry lies between them and
    // between the bottom buttons.
    void footerOrnamentsStayVisible() {
        for (const bool maximise : {false, true}) {
            if (maximise) {
                w().btnMaximizeClick();
                QTRY_VERIFY(ui<QLabel>("imgFon")->size() != QSize(733, 540));
            }
            QTRY_COMPARE(ui<QLabel>("imgFon")->size(), w().size());
            QCoreApplication::processEvents();
            const QSize size = ui<QLabel>("imgFon")->size();
            const int c = size.width() / 2;
            const QRect entry = ui<QLineEdit>("edSearch")->geometry();
            const QImage painted = frame();
            const QImage shown = w().grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (const int x : {c - 100, c + 100}) {
                const QRect ornament(x, size.height() - 49, 5, 35);
                QVERIFY2(!entry.intersects(ornament),
                         qPrintable(QStringLiteral("%1 wide: the entry %2..%3 covers %4")
                                        .arg(size.width())
                                        .arg(entry.left())
                                        .arg(entry.right())
                                        .arg(x)));
                // On screen as the frame painted it.
                QCOMPARE(shown.copy(ornament), painted.copy(ornament));
            }
            QVERIFY(!entry.intersects(ui<QPushButton>("btnInfo")->geometry()));
            QVERIFY(!entry.intersects(ui<QPushButton>("btnKey")->geometry()));
        }
    }

    void plainResizeKeepsThePicture() {
        // Only a maximise or restore repaints; the window has no border the
        // user could drag.
        const qint64 key = ui<QLabel>("imgFon")->pixmap().cacheKey();
        w().resize(800, 600);
        QTRY_COMPARE(w().size(), QSize(800, 600));
        QCOMPARE(ui<QLabel>("imgFon")->pixmap().cacheKey(), key);
        QCOMPARE(ui<QLabel>("imgFon")->size(), QSize(733, 540));
    }

    void draggingByTheTitle_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("button");
        QTest::newRow("left button on the strip") << "lblTop" << int(Qt::LeftButton);
        QTest::newRow("right button on the strip") << "lblTop" << int(Qt::RightButton);
        QTest::newRow("left button on the title") << "Label1" << int(Qt::LeftButton);
    }
    void draggingByTheTitle() {
        QFETCH(QString, label);
        QFETCH(int, button);
        auto* l = w().findChild<QLabel*>(label);
        const auto b = Qt::MouseButton(button);
        QWindow* window = w().windowHandle();
        QVERIFY(window);
        // This platform has no system move of its own; the window follows
        // the mouse by hand then.
        const QPoint start = w().pos();
        const QPoint p(30, 6);
        sendMouse(l, QEvent::MouseButtonPress, b, p, b);
        sendMouse(l, QEvent::MouseMove, Qt::NoButton, p + QPoint(40, 25), b);
        QTRY_COMPARE(w().pos(), start + QPoint(40, 25));
        sendMouse(l, QEvent::MouseButtonRelease, b, p + QPoint(40, 25), Qt::NoButton);
        // Released: moving the mouse no longer moves the window.
        const QPoint after = w().pos();
        sendMouse(l, QEvent::MouseMove, Qt::NoButton, QPoint(200, 10), Qt::NoButton);
        QTest::qWait(50);
        QCOMPARE(w().pos(), after);
    }

    // Where the window system has a move of its own it takes the left button
    // only: it ends that move on the left button's release. A move begun
    // with another button is the window's own and ends on that button's
    // release, whatever else is held meanwhile.
    void moveEndsWithItsOwnButton_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("systemMove");
        QTest::newRow("left: the system's move") << int(Qt::LeftButton) << true;
        QTest::newRow("right: by hand") << int(Qt::RightButton) << false;
        QTest::newRow("middle: by hand") << int(Qt::MiddleButton) << false;
    }
    void moveEndsWithItsOwnButton() {
        QFETCH(int, button);
        QFETCH(bool, systemMove);
        const auto b = Qt::MouseButton(button);
        int systemMoves = 0;
        w().setSystemMove([&systemMoves] {
            ++systemMoves;
            return true;
        });
        const QPoint start = w().pos();
        const QPoint p(30, 6);
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonPress, b, p, b);
        QCOMPARE(systemMoves, systemMove ? 1 : 0);
        if (systemMove)
            return;
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseMove, Qt::NoButton, p + QPoint(40, 25), b);
        QTRY_COMPARE(w().pos(), start + QPoint(40, 25));
        // Another button pressed and released meanwhile ends nothing.
        const Qt::MouseButton other = b == Qt::RightButton ? Qt::LeftButton : Qt::RightButton;
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonPress, other, p, b | other);
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonRelease, other, p, b);
        QCOMPARE(systemMoves, 0);
        // (Points are the strip's own, and the strip has moved with the window.)
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseMove, Qt::NoButton, p + QPoint(10, 5), b);
        QTRY_COMPARE(w().pos(), start + QPoint(50, 30));
        // Its own release ends it.
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonRelease, b, p + QPoint(10, 5),
                  Qt::NoButton);
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseMove, Qt::NoButton, QPoint(200, 10),
                  Qt::NoButton);
        QTest::qWait(50);
        QCOMPARE(w().pos(), start + QPoint(50, 30));
    }

    // A maximise the window system refuses (none running) leaves the window
    // at its size: it still counts as not maximised for dragging.
    void refusedMaximiseKeepsDragging() {
        const QRect normal = w().geometry();
        w().btnMaximizeClick();
        QTRY_VERIFY(w().isMaximized());
        // The window system's answer: the window stays as it was.
        w().setGeometry(normal);
        QTRY_COMPARE(w().geometry(), normal);
        QVERIFY(w().isMaximized());
        const QPoint start = w().pos();
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(30, 6),
                  Qt::LeftButton);
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseMove, Qt::NoButton, QPoint(70, 26),
                  Qt::LeftButton);
        QTRY_COMPARE(w().pos(), start + QPoint(40, 20));
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(70, 26),
                  Qt::NoButton);
    }

    void maximisedWindowIsNotDragged() {
        const QSize normal = w().size();
        w().btnMaximizeClick();
        QTRY_VERIFY(w().isMaximized());
        QTRY_VERIFY(w().size() != normal);
        QTRY_COMPARE(ui<QLabel>("imgFon")->size(), w().size());
        const QPoint start = w().pos();
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(30, 6),
                  Qt::LeftButton);
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseMove, Qt::NoButton, QPoint(90, 40),
                  Qt::LeftButton);
        sendMouse(ui<QLabel>("lblTop"), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(90, 40),
                  Qt::NoButton);
        QTest::qWait(50);
        QCOMPARE(w().pos(), start);
        QVERIFY(w().isMaximized());
    }

    void windowButtons() {
        QTest::mouseClick(ui<TImageBtn>("btnMinimize"), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(w().isMinimized());
        w().showNormal();
        QTRY_VERIFY(!w().isMinimized());
        // A right click presses the picture but does not click.
        QTest::mouseClick(ui<TImageBtn>("btnClose"), Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(w().isVisible());
        QTest::mouseClick(ui<TImageBtn>("btnClose"), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!w().isVisible());
    }

    void rightClickGuard_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("press") << "press";
        QTest::newRow("release") << "release";
        QTest::newRow("double click") << "dblclick";
        QTest::newRow("context menu") << "context";
    }
    void rightClickGuard() {
        QFETCH(QString, kind);
        auto* guard = w().findChild<reader::RightClickGuard*>("MouseHook");
        QVERIFY(guard);
        QVERIFY(guard->isInstalled());

        QTRY_VERIFY_WITH_TIMEOUT(pageContent() != nullptr, kLoadTimeout);
        QWidget* page = pageContent();
        Recorder onPage, onGrid;
        page->installEventFilter(&onPage);
        w().btnLectionsClick();
        QWidget* grid = ui<tb::DbGrid>("dbgGlava")->viewport();
        grid->installEventFilter(&onGrid);

        // Over a page the right button is swallowed; a left press goes through.
        sendRight(page, kind);
        QCOMPARE(onPage.seen.size(), 0);
        sendMouse(page, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5), Qt::LeftButton);
        sendMouse(page, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 5), Qt::NoButton);
        QCOMPARE(onPage.seen.size(), 2);
        // Over a grid it reaches the grid.
        sendRight(grid, kind);
        QCOMPARE(onGrid.seen.size(), 1);

        // Removed when the window goes: right clicks reach pages again.
        w().FormDestroy();
        QVERIFY(!guard->isInstalled());
        sendRight(page, kind);
        QCOMPARE(onPage.seen.size(), 3);
        page->removeEventFilter(&onPage);
        grid->removeEventFilter(&onGrid);
    }

    void destroyingTheWindowRemovesTheGuard() {
        QPointer<QObject> guard = w().findChild<reader::RightClickGuard*>("MouseHook");
        QVERIFY(guard);
        // A guard of a window that is gone must not stay in the application.
        h.reset();
        QVERIFY(!guard);
        // A later window installs its own.
        QCOMPARE(startReader({"Cancel"}), Outcome::Run);
        QVERIFY(w().findChild<reader::RightClickGuard*>("MouseHook"));
    }
};

QTEST_MAIN(TstReaderFrame)
#include "tst_reader_frame.moc"
