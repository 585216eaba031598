/*
 * Checks what a keyboard user and a screen reader meet on a break overlay. Each test builds a
 * Break, which triggers the reminder on a shared ReminderViewModel driven by ManualTime and then
 * shows MainReminderView windows through ReminderWindowManager. The view's dismiss request is
 * counted and removes the windows. Tests walk the Qt accessibility tree of the window or view and
 * compare roles, names and rectangles with what the view paints. They also move the manual clock
 * to check that the countdown text is current, and send keys, clicks and accessible actions to see
 * which of them end the break.
 */
#include "ManualTime.h"

#include "engine/SettingsStore.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/theme/CountdownProgressView.h"
#include "ui/theme/GhostCapsuleButton.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>

namespace {

/// A break on the overlay windows of every (offscreen) screen, as the tray
/// owner shows it: one shared model whose close action removes the windows.
struct Break {
    // The default text has three lines, which become three cards in the expected accessibility
    // tree.
    explicit Break(const QString& reminderText = QStringLiteral("喝口水\n活动一下肩颈\n看看远处放松眼睛"))
        : store(settings(reminderText))
        , model(std::make_shared<ReminderViewModel>(store, time))
    {
        // Set before the reminder is triggered and the windows are shown, so any dismissal is
        // counted and tears the windows down; isUp relies on dismissals staying 0.
        model->setOnRequestDismiss([this] {
            ++dismissals;
            windows.dismissAll();
        });
        model->triggerReminder();
        // The factory copies the shared pointer, so every window's view drives the same model; the
        // background callback hands back an empty image.
        windows.showReminder([model = model] {
            return new MainReminderView(
                model, [](const BackgroundRequest&, QSize, qreal) { return QImage(); });
        });
    }

    static Settings settings(const QString& reminderText)
    {
        Settings settings;
        // Sixty seconds is the countdown number the accessibility tests expect to read before
        // ManualTime moves.
        settings.mainCountdown = 60;
        settings.reminderText = reminderText;
        return settings;
    }

    // value(0) gives nullptr when no window exists, and view() passes that on instead of
    // dereferencing it.
    ReminderWindow* window() const { return windows.windows().value(0); }
    MainReminderView* view() const { return window() ? window()->findChild<MainReminderView*>() : nullptr; }
    // A break counts as up only when a window remains, no dismissal was requested and the model
    // still counts down; any one check alone could miss an early end.
    bool isUp() const { return windows.windowCount() > 0 && dismissals == 0 && model->isCountingDown(); }

    // Declaration order matters: time and store are built before model, which the initializer list
    // constructs from both.
    ManualTime time;
    MemorySettingsStore store;
    std::shared_ptr<ReminderViewModel> model;
    ReminderWindowManager windows;
    int dismissals = 0;
};

/// One line per accessible object under `iface`, depth first, in child order:
/// "role name", indented by depth.
void describeTree(QAccessibleInterface* iface, int depth, QStringList& lines)
{
    // The role is written as its integer value, in the same format line() builds, so the two lists
    // compare line for line.
    lines << QStringLiteral("%1%2 %3")
                 .arg(QString(depth * 2, QLatin1Char(' ')))
                 .arg(static_cast<int>(iface->role()))
                 .arg(iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // Parent and index are checked both ways so a reader walking up or sideways sees the same
        // tree; a failure here returns only from this call.
        QVERIFY(child);
        QCOMPARE(child->parent(), iface);
        QCOMPARE(iface->indexOfChild(child), i);
        describeTree(child, depth + 1, lines);
    }
}

/// The first object under `iface` with `role` and `name`, depth first.
QAccessibleInterface* find(QAccessibleInterface* iface, QAccessible::Role role, const QString& name)
{
    if (iface->role() == role && iface->text(QAccessible::Name) == name)
        return iface;
    // Pre-order search: a matching parent wins over its children, and earlier children win over
    // later ones.
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* found = find(iface->child(i), role, name))
            return found;
    }
    return nullptr;
}

QString line(int depth, QAccessible::Role role, const QString& name)
{
    return QStringLiteral("%1%2 %3")
        .arg(QString(depth * 2, QLatin1Char(' ')))
        .arg(static_cast<int>(role))
        .arg(name);
}

} // namespace

/// What a user with a keyboard or a screen reader meets on a break: every
/// painted text is readable, and only a pointer click ends the break early.
class TestOverlayInteraction : public QObject {
    Q_OBJECT

private slots:
    void accessibleTreeShowsEveryText()
    {
        Break shown;
        QVERIFY(shown.view());
        QVERIFY(QTest::qWaitForWindowExposed(shown.window()));
        QStringList lines;
        describeTree(QAccessible::queryAccessibleInterface(shown.window()), 0, lines);
        // A failed check inside describeTree only left that helper, so this stops the test before
        // it compares a partial list.
        QVERIFY(!QTest::currentTestFailed());
        // Expected: the window named Tarrio, an unnamed view, then the heading, one static text
        // per reminder line, the countdown holding 60, and the skip button.
        QCOMPARE(lines,
            QStringList({
                line(0, QAccessible::Client, QStringLiteral("Tarrio")),
                line(1, QAccessible::Client, QString()),
                line(2, QAccessible::Heading, QStringLiteral("Tarrio")),
                line(2, QAccessible::StaticText, QStringLiteral("喝口水")),
                line(2, QAccessible::StaticText, QStringLiteral("活动一下肩颈")),
                line(2, QAccessible::StaticText, QStringLiteral("看看远处放松眼睛")),
                line(2, QAccessible::Client, QString()),
                line(3, QAccessible::StaticText, QStringLiteral("60")),
                line(2, QAccessible::Button, QStringLiteral("跳过休息")),
            }));
    }

    void paintedTextsSitWhereTheyArePainted()
    {
        Break shown;
        MainReminderView* view = shown.view();
        QVERIFY(QTest::qWaitForWindowExposed(shown.window()));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(shown.window());
        // Accessible rects are in global screen coordinates, so each view-local paint rect is
        // rounded outward and moved by the view's global position.
        const auto onScreen = [view](const QRectF& rect) {
            const QRect aligned = rect.toAlignedRect();
            return QRect(view->mapToGlobal(aligned.topLeft()), aligned.size());
        };
        QCOMPARE(
            find(root, QAccessible::Heading, QStringLiteral("Tarrio"))->rect(), onScreen(view->titleRect()));
        // Index 1 is the second card, which holds the second line of the reminder text.
        QCOMPARE(find(root, QAccessible::StaticText, QStringLiteral("活动一下肩颈"))->rect(),
            onScreen(view->cardRects().at(1)));
        const CountdownProgressView* countdown = view->countdownView();
        const QRect number = find(root, QAccessible::StaticText, QStringLiteral("60"))->rect();
        // numberRect is in the countdown's own coordinates, so adding its position makes it
        // view-local before it is mapped to the screen.
        QCOMPARE(number, onScreen(countdown->numberRect().translated(countdown->pos())));
        QVERIFY(shown.window()->geometry().contains(number));
    }

    void countdownIsReadAsItIsNow()
    {
        Break shown;
        // The interface is found once while it reads 60 and read again after the clock moves, so
        // its name must be computed on every read.
        QAccessibleInterface* number = find(QAccessible::queryAccessibleInterface(shown.window()),
            QAccessible::StaticText, QStringLiteral("60"));
        QVERIFY(number);
        shown.time.advanceSeconds(15);
        // 60 − 15 = 45; a further 44 seconds leaves 1.
        QCOMPARE(number->text(QAccessible::Name), QStringLiteral("45"));
        shown.time.advanceSeconds(44);
        QCOMPARE(number->text(QAccessible::Name), QStringLiteral("1"));
    }

    void cardsFollowTheText()
    {
        Break shown(QStringLiteral("一\n二"));
        // Two cards become one, so the accessible children must be rebuilt from the new text
        // rather than kept.
        shown.model->setReminderText(QStringLiteral("三"));
        // Queried on the view rather than the window, so the children are the view's own: the
        // heading at 0 and the cards from 1.
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(shown.view());
        QCOMPARE(root->childCount(), 4); // title, one card, countdown, skip
        QCOMPARE(root->child(1)->text(QAccessible::Name), QStringLiteral("三"));
        QVERIFY(!find(root, QAccessible::StaticText, QStringLiteral("二")));
    }

    void noTextNoCards()
    {
        Break shown;
        // An empty text yields no card at all, not one blank card.
        shown.model->setReminderText(QString());
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(shown.view());
        QCOMPARE(root->childCount(), 3); // title, countdown, skip
        QCOMPARE(root->child(0)->role(), QAccessible::Heading);
    }

    void keysDoNotEndTheBreak_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("space") << QList<int> { Qt::Key_Space };
        QTest::newRow("return") << QList<int> { Qt::Key_Return };
        QTest::newRow("enter") << QList<int> { Qt::Key_Enter };
        QTest::newRow("escape") << QList<int> { Qt::Key_Escape };
        // Three tabs or two backtabs try to cycle focus onto the skip button from either
        // direction.
        QTest::newRow("tab") << QList<int> { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab };
        QTest::newRow("backtab") << QList<int> { Qt::Key_Backtab, Qt::Key_Backtab };
        QTest::newRow("tab, then space") << QList<int> { Qt::Key_Tab, Qt::Key_Space };
        QTest::newRow("tab, then return") << QList<int> { Qt::Key_Tab, Qt::Key_Return };
        QTest::newRow("tab twice, then space") << QList<int> { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space };
    }

    void keysDoNotEndTheBreak()
    {
        QFETCH(QList<int>, keys);
        Break shown;
        QVERIFY(QTest::qWaitForWindowExposed(shown.window()));
        const GhostCapsuleButton* skip = shown.view()->skipButton();
        for (const int key : keys) {
            // Through the window, as the window system delivers a key press.
            QTest::keyClick(shown.window()->windowHandle(), static_cast<Qt::Key>(key));
            // Checked after every key, because focus landing on skip would let a following Space
            // or Return activate it.
            QVERIFY(!skip->hasFocus());
            QVERIFY(shown.window()->focusWidget() != skip);
        }
        // The break must still be up, with exactly one window left.
        QVERIFY(shown.isUp());
        QCOMPARE(shown.windows.windowCount(), 1);
        // The pointer still ends it.
        QTest::mouseClick(shown.view()->skipButton(), Qt::LeftButton);
        // The count and the window removal are both visible right after the click, without any
        // further event processing.
        QCOMPARE(shown.dismissals, 1);
        QCOMPARE(shown.windows.windowCount(), 0);
    }

    void noControlOfTheOverlayTakesFocus()
    {
        Break shown;
        // The view itself is exempt; every other descendant must refuse focus, so no key press can
        // reach a control.
        for (const QWidget* widget : shown.window()->findChildren<QWidget*>()) {
            if (widget != shown.view())
                QVERIFY2(widget->focusPolicy() == Qt::NoFocus, widget->metaObject()->className());
        }
    }

    void assistiveTechnologyPressesSkip()
    {
        Break shown;
        QAccessibleInterface* skip = find(QAccessible::queryAccessibleInterface(shown.window()),
            QAccessible::Button, QStringLiteral("跳过休息"));
        QVERIFY(skip);
        QVERIFY(skip->actionInterface());
        // The button must offer the standard press action that assistive tools invoke.
        QVERIFY(skip->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        skip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // QTRY_COMPARE keeps processing events until the dismissal arrives, so a press delivered
        // later still passes; the windows are gone by then.
        QTRY_COMPARE(shown.dismissals, 1);
        QCOMPARE(shown.windows.windowCount(), 0);
    }
};

// Creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestOverlayInteraction)
#include "tst_overlayinteraction.moc"
