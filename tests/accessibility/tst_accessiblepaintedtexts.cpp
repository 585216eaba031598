/*
 * Checks that AccessiblePaintedTexts::set() gives a widget accessible children for the texts it
 * paints. These children come before the child widgets and read their text and rectangle from
 * callbacks whenever asked. They answer hit tests, follow visibility, and are dropped when the
 * list is replaced or the widget is destroyed. Widgets without a list keep their usual interface.
 */
#include "ui/accessibility/AccessiblePaintedTexts.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

/// A widget that paints a heading and a value, with a button beside them.
class PaintingWidget : public QWidget {
public:
    PaintingWidget()
    {
        resize(300, 200);
        button = new QPushButton(QStringLiteral("好"), this);
        // Fixed at 200,150 in a 300x200 widget, so point 210,160 lands on the button and 150,100
        // on nothing.
        button->setGeometry(200, 150, 80, 30);
    }

    void describe()
    {
        AccessiblePaintedTexts::set(this,
            { { [this] { return heading; }, [] { return QRectF(10, 10, 100, 20); }, QAccessible::Heading },
                { [this] { return QString::number(value); }, [this] { return valueRect; } } });
    }

    QString heading = QStringLiteral("标题");
    int value = 60;
    // Fractional on purpose: the reported rect is the enclosing integer one. Across, 10.5 to 60.5
    // gives x 10 and width 51; down, 40.25 to 70.25 gives y 40 and height 31.
    QRectF valueRect { 10.5, 40.25, 50, 30 };
    QPushButton* button;
};

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TestAccessiblePaintedTexts : public QObject {
    Q_OBJECT

private slots:
    void paintedTextsComeBeforeChildWidgets()
    {
        PaintingWidget widget;
        widget.describe();
        QAccessibleInterface* owner = accessible(&widget);
        QVERIFY(owner);
        // Two painted texts plus the button.
        QCOMPARE(owner->childCount(), 3);

        QAccessibleInterface* heading = owner->child(0);
        QAccessibleInterface* value = owner->child(1);
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("标题"));
        QCOMPARE(value->role(), QAccessible::StaticText);
        QCOMPARE(value->text(QAccessible::Name), QStringLiteral("60"));
        QCOMPARE(owner->child(2), accessible(widget.button));
        // Indices past either end give null rather than a wrong child.
        QCOMPARE(owner->child(3), nullptr);
        QCOMPARE(owner->child(-1), nullptr);

        QCOMPARE(owner->indexOfChild(heading), 0);
        QCOMPARE(owner->indexOfChild(value), 1);
        QCOMPARE(owner->indexOfChild(accessible(widget.button)), 2);
        QCOMPARE(heading->parent(), owner);
        QCOMPARE(value->childCount(), 0);
        // The same object each time it is asked for.
        QCOMPARE(owner->child(1), value);
        QCOMPARE(AccessiblePaintedTexts::count(&widget), 2);
    }

    void textIsReadWhenAsked()
    {
        PaintingWidget widget;
        widget.describe();
        QAccessibleInterface* value = accessible(&widget)->child(1);
        for (int seconds = 59; seconds >= 55; --seconds) {
            widget.value = seconds;
            // The text callback runs on each call, so every change of value shows at once.
            QCOMPARE(value->text(QAccessible::Name), QString::number(seconds));
        }
        QCOMPARE(value->text(QAccessible::Description), QString());
    }

    void rectIsWhereTheTextIsPainted()
    {
        PaintingWidget widget;
        widget.describe();
        widget.move(100, 50);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QAccessibleInterface* value = accessible(&widget)->child(1);
        const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
        QCOMPARE(value->rect(), QRect(origin + QPoint(10, 40), QSize(51, 31)));
        QVERIFY(!value->state().invisible);
        // The rectangle follows the painting.
        widget.valueRect = QRectF(20, 60, 40, 20);
        QCOMPARE(value->rect(), QRect(origin + QPoint(20, 60), QSize(40, 20)));

        QAccessibleInterface* owner = accessible(&widget);
        // 25,65 lies in the new value rect (20 to 60 across, 60 to 80 down) and 15,15 in the
        // heading's 10,10,100,20. 150,100 lies in neither, and childAt gives null rather than the
        // owner.
        QCOMPARE(owner->childAt(origin.x() + 25, origin.y() + 65), value);
        QCOMPARE(owner->childAt(origin.x() + 15, origin.y() + 15), owner->child(0));
        QCOMPARE(owner->childAt(origin.x() + 210, origin.y() + 160), accessible(widget.button));
        QCOMPARE(owner->childAt(origin.x() + 150, origin.y() + 100), nullptr);

        widget.hide();
        // Hiding the widget marks its painted texts invisible.
        QVERIFY(value->state().invisible);
    }

    void interfaceMadeBeforeTheListIsReplaced()
    {
        PaintingWidget widget;
        // Someone asked for the widget before it described its texts.
        QCOMPARE(accessible(&widget)->childCount(), 1);
        widget.describe();
        QAccessibleInterface* owner = accessible(&widget);
        QCOMPARE(owner->childCount(), 3);
        QCOMPARE(owner->child(0)->text(QAccessible::Name), QStringLiteral("标题"));
    }

    void newListReplacesTheOld()
    {
        PaintingWidget widget;
        widget.describe();
        QAccessibleInterface* owner = accessible(&widget);
        const QAccessible::Id oldValue = QAccessible::uniqueId(owner->child(1));
        AccessiblePaintedTexts::set(
            &widget, { { [] { return QStringLiteral("只有一行"); }, [] { return QRectF(); } } });

        // One painted text and the button.
        QCOMPARE(owner->childCount(), 2);
        QCOMPARE(owner->child(0)->text(QAccessible::Name), QStringLiteral("只有一行"));
        QCOMPARE(owner->child(1), accessible(widget.button));
        // The replaced children's interfaces are gone from the registry, so their old ids find
        // nothing.
        QCOMPARE(QAccessible::accessibleInterface(oldValue), nullptr);

        AccessiblePaintedTexts::set(&widget, {});
        // An empty list leaves only the button.
        QCOMPARE(owner->childCount(), 1);
        QCOMPARE(AccessiblePaintedTexts::count(&widget), 0);
    }

    void textsGoWithTheWidget()
    {
        auto widget = std::make_unique<PaintingWidget>();
        widget->describe();
        QAccessibleInterface* owner = accessible(widget.get());
        const QAccessible::Id heading = QAccessible::uniqueId(owner->child(0));
        const QAccessible::Id value = QAccessible::uniqueId(owner->child(1));
        QVERIFY(QAccessible::accessibleInterface(heading)->isValid());
        widget.reset();
        // Destroying the widget removes its painted texts' interfaces as well.
        QCOMPARE(QAccessible::accessibleInterface(heading), nullptr);
        QCOMPARE(QAccessible::accessibleInterface(value), nullptr);
    }

    void widgetsWithoutAListKeepTheirInterfaces()
    {
        PaintingWidget widget;
        widget.describe();
        QPushButton other(QStringLiteral("别的"));
        QAccessibleInterface* button = accessible(&other);
        // A widget never given a list still reports its ordinary role and text.
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("别的"));
        QCOMPARE(AccessiblePaintedTexts::count(&other), 0);
    }
};

QTEST_MAIN(TestAccessiblePaintedTexts)
#include "tst_accessiblepaintedtexts.moc"
