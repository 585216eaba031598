// The popover panel: where it opens, what its glass looks like and what
// closes it. Runs on the offscreen platform with two screens side by side.

#include "ManualBootClock.h"
#include "ManualTime.h"

#include "ui/tray/PopoverWindow.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class TestPopover : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 2); }

    void placement_data()
    {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");

        const QRect belowTopPanel(0, 28, 1920, 1052);
        QTest::newRow("top panel, middle") << QPoint(960, 14) << belowTopPanel << QPoint(780, 28);
        QTest::newRow("top panel, right corner") << QPoint(1900, 14) << belowTopPanel << QPoint(1560, 28);
        QTest::newRow("top panel, left corner") << QPoint(12, 14) << belowTopPanel << QPoint(0, 28);
        QTest::newRow("pointer under the panel") << QPoint(960, 40) << belowTopPanel << QPoint(780, 46);
        const QRect aboveBottomPanel(0, 0, 1920, 1040);
        QTest::newRow("bottom panel") << QPoint(1800, 1060) << aboveBottomPanel << QPoint(1560, 480);
        QTest::newRow("above a low click") << QPoint(960, 900) << aboveBottomPanel << QPoint(780, 334);
        QTest::newRow("left side panel") << QPoint(20, 500) << QRect(48, 0, 1872, 1080) << QPoint(48, 506);
        QTest::newRow("right monitor") << QPoint(3000, 10) << QRect(1920, 0, 1920, 1080) << QPoint(2820, 16);
        QTest::newRow("screen smaller than the panel")
            << QPoint(100, 100) << QRect(0, 0, 300, 400) << QPoint(0, 0);
    }
    void placement()
    {
        QFETCH(QPoint, anchor);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(PopoverWindow::placement(anchor, QSize(360, 560), available), topLeft);
    }

    void opensOnTheAnchorsScreen()
    {
        PopoverWindow popover;
        QVERIFY(popover.windowFlags().testFlag(Qt::Tool));
        QVERIFY(popover.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(popover.testAttribute(Qt::WA_TranslucentBackground));

        QScreen* right = QGuiApplication::screens().at(1);
        popover.openAt(QPoint(3000, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QCOMPARE(popover.screen(), right);
        QCOMPARE(popover.geometry(), QRect(2820, 16, 360, 560));
        QVERIFY(right->geometry().contains(popover.geometry()));
        popover.closePopover();

        // Unknown anchor: the top right corner of the primary screen.
        popover.openAt(QPoint());
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(popover.geometry().topRight(), QPoint(available.right(), available.top() + 6));
    }

    void resolvesTheAnchor()
    {
        QCOMPARE(PopoverWindow::resolveAnchor(QPoint(500, 3), QRect(10, 10, 22, 22)), QPoint(500, 3));
        // No click point: the pointer, which is on a screen here.
        QCursor::setPos(QPoint(2500, 7));
        QCOMPARE(PopoverWindow::resolveAnchor(QPoint(), QRect(10, 10, 22, 22)), QPoint(2500, 7));
    }

    void glass_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }
    void glass()
    {
        QFETCH(bool, translucent);
        PopoverWindow popover;
        popover.setTranslucencyProbe([translucent] { return translucent; });
        popover.openAt(QPoint(960, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QCOMPARE(popover.isGlassTranslucent(), translucent);

        const QImage frame = popover.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(frame.size(), QSize(360, 560));
        const QColor body = frame.pixelColor(40, 280);
        const QColor material = PopoverWindow::materialColor(translucent);
        if (translucent) {
            // A thin grey tint that lets the desktop through, nothing outside
            // the round corner; the content paints the rest of the glass.
            // (Premultiplied storage rounds each channel a little.)
            QVERIFY(qAbs(body.red() - material.red()) <= 2 && qAbs(body.blue() - material.blue()) <= 2);
            QVERIFY(qAbs(body.alpha() - material.alpha()) <= 1);
            QVERIFY(material.alpha() < 128);
            QCOMPARE(frame.pixelColor(0, 0).alpha(), 0);
            QVERIFY(popover.mask().isEmpty());
        } else {
            // Opaque everywhere inside the rounded outline, so nothing comes
            // out black without a compositor; the shape mask cuts the corners
            // off the window.
            const QRegion shape = popover.mask();
            QCOMPARE(shape, PopoverWindow::glassRegion());
            QCOMPARE(shape.boundingRect(), QRect(0, 0, 360, 560));
            for (const QPoint& outside : { QPoint(0, 0), QPoint(359, 0), QPoint(0, 559), QPoint(359, 559) })
                QVERIFY(!shape.contains(outside));
            for (int y = 0; y < frame.height(); y += 7) {
                for (int x = 0; x < frame.width(); x += 7) {
                    if (shape.contains(QPoint(x, y)))
                        QCOMPARE(frame.pixelColor(x, y).alpha(), 255);
                }
            }
            QCOMPARE(body, material);
            QVERIFY(shape.contains(QPoint(180, 0)) && shape.contains(QPoint(0, 280)));
        }
    }

    void togglesOpenAndClosed()
    {
        PopoverWindow popover;
        QSignalSpy opened(&popover, &PopoverWindow::opened);
        QSignalSpy closed(&popover, &PopoverWindow::closed);
        popover.toggle(QPoint(960, 14));
        QVERIFY(popover.isOpen());
        popover.toggle(QPoint(960, 14));
        QVERIFY(!popover.isOpen());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(closed.count(), 1);
        popover.closePopover();
        QCOMPARE(closed.count(), 1);
    }

    void contentReplacesThePlaceholder()
    {
        PopoverWindow popover;
        QVERIFY(qobject_cast<QLabel*>(popover.content()));
        auto* content = new QWidget;
        popover.setContent(content);
        QCOMPARE(popover.content(), content);
        QCOMPARE(content->parentWidget(), &popover);
        popover.openAt(QPoint(960, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QVERIFY(content->isVisible());
        QVERIFY(QRect(0, 0, 360, 560).contains(content->geometry()));
        QVERIFY(content->width() >= 350 && content->height() >= 550);
    }

    void pressesOutsideClose()
    {
        PopoverWindow popover;
        QWidget other;
        other.setGeometry(100, 700, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        popover.openAt(QPoint(960, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QTest::mouseClick(popover.content(), Qt::LeftButton);
        QVERIFY(popover.isOpen());

        // A dialog the content opens belongs to the popover.
        QDialog dialog(&popover);
        dialog.setGeometry(1200, 700, 200, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(&dialog, Qt::LeftButton);
        QVERIFY(popover.isOpen());
        dialog.hide();

        QTest::mouseClick(&other, Qt::LeftButton);
        QVERIFY(!popover.isOpen());
    }

    // Clicking the tray icon while the panel is open first takes the focus
    // away (an outside close) and then arrives as a toggle: within the grace
    // that toggle is the same click and the panel stays closed; after it, or
    // after a close that was no outside click, a toggle opens the panel. One
    // click is swallowed at most. The grace runs on virtual time.
    void toggleAfterAClose_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("opens");

        const int grace = int(PopoverWindow::OutsideCloseGraceMs);
        QTest::newRow("press outside, same click") << "press" << 0 << false;
        QTest::newRow("press outside, end of the grace") << "press" << grace - 1 << false;
        QTest::newRow("press outside, grace over") << "press" << grace << true;
        QTest::newRow("activation elsewhere, end of the grace") << "activation" << grace - 1 << false;
        QTest::newRow("activation elsewhere, much later") << "activation" << 60'000 << true;
        QTest::newRow("tray toggle, same instant") << "toggle" << 0 << true;
        QTest::newRow("escape, same instant") << "escape" << 0 << true;
    }
    void toggleAfterAClose()
    {
        QFETCH(QString, close);
        QFETCH(int, afterMs);
        QFETCH(bool, opens);

        ManualTime time;
        ManualBootClock clock(time);
        PopoverWindow popover;
        popover.setClock(clock);
        QWidget other;
        other.setGeometry(100, 700, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        popover.toggle(QPoint(960, 14));
        QTRY_VERIFY(popover.isActiveWindow());
        if (close == u"press") {
            QTest::mouseClick(&other, Qt::LeftButton);
        } else if (close == u"activation") {
            other.activateWindow();
        } else if (close == u"toggle") {
            popover.toggle(QPoint(960, 14));
        } else {
            QTest::keyClick(&popover, Qt::Key_Escape);
        }
        QTRY_VERIFY(!popover.isOpen());

        time.advance(std::chrono::milliseconds(afterMs));
        popover.toggle(QPoint(960, 14));
        QCOMPARE(popover.isOpen(), opens);
        if (!opens) {
            // The swallowed click was the one; the next opens at once.
            popover.toggle(QPoint(960, 14));
            QVERIFY(popover.isOpen());
        }
    }

    void closingGivesBackTheWindow()
    {
        PopoverWindow popover;
        popover.setTranslucencyProbe([] { return true; });
        popover.openAt(QPoint(960, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));

        // Closed: no native window (nor backing store) is kept.
        popover.closePopover();
        QTRY_VERIFY(!popover.windowHandle());

        // Made anew at the next opening, on the anchor's screen, see-through
        // and painted.
        popover.openAt(QPoint(2880, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QVERIFY(popover.windowHandle());
        QCOMPARE(popover.windowHandle()->requestedFormat().alphaBufferSize(), 8);
        QCOMPARE(popover.screen(), QGuiApplication::screens().at(1));
        const QImage frame = popover.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(frame.pixelColor(0, 0).alpha(), 0);
        QVERIFY(qAbs(frame.pixelColor(40, 280).alpha() - PopoverWindow::materialColor(true).alpha()) <= 1);

        // A dialog of the content still open keeps it: the window is its
        // transient parent.
        QDialog dialog(&popover);
        dialog.setGeometry(2400, 700, 200, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        popover.closePopover();
        QCoreApplication::processEvents();
        QVERIFY(popover.windowHandle());
        QVERIFY(dialog.isVisible());
    }

    void escapeCloses()
    {
        PopoverWindow popover;
        popover.openAt(QPoint(960, 14));
        QTRY_VERIFY(popover.isActiveWindow());
        QTest::keyClick(&popover, Qt::Key_Escape);
        QVERIFY(!popover.isOpen());
    }
};

QTEST_MAIN(TestPopover)
#include "tst_popover.moc"
