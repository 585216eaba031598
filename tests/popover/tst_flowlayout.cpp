// The flowing layout of the message editor: which row each item lands on,
// where, at what size, and how much room the layout asks for.

#include "ui/settings/FlowLayout.h"

#include <QTest>
#include <QWidget>

namespace {

/// An item of a fixed preferred size and a chosen minimum width.
class Box : public QWidget {
public:
    // Stores the two sizes that the overrides below report: the preferred size as the size hint,
    // and the chosen minimum width with the preferred height as the minimum size hint, so a test
    // can make an item want a great width yet allow a narrow one.
    Box(QSize preferred, int minimumWidth, QWidget* parent)
        : QWidget(parent)
        , m_preferred(preferred)
        , m_minimumWidth(minimumWidth)
    { }
    QSize sizeHint() const override { return m_preferred; }
    QSize minimumSizeHint() const override { return { m_minimumWidth, m_preferred.height() }; }

private:
    QSize m_preferred;
    int m_minimumWidth;
};

using Sizes = QList<QSize>;
using Rects = QList<QRect>;

} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the host width, the preferred sizes of the items in order, and the rectangle
    // each item must get; every Box has a minimum width of 0.
    void placing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<Sizes>("items");
        QTest::addColumn<Rects>("expected");
        // Margins 8 and spacing 8: the inner width is width - 16.
        QTest::newRow("exact fit stays on the row")
            << 316 << Sizes { { 100, 20 }, { 100, 20 }, { 84, 20 } }
            << Rects { { 8, 8, 100, 20 }, { 116, 8, 100, 20 }, { 224, 8, 84, 20 } };
        // The third item now needs 100 + 8 + 100 + 8 + 85 = 301 points against an inner width of
        // 300, so it starts a new row at y = 8 + 20 + 8 = 36.
        QTest::newRow("one point over wraps")
            << 316 << Sizes { { 100, 20 }, { 100, 20 }, { 85, 20 } }
            << Rects { { 8, 8, 100, 20 }, { 116, 8, 100, 20 }, { 8, 36, 85, 20 } };
        // The first row is as high as its 30-point item, so the second row starts at 8 + 30 + 8 =
        // 46, and the 10-point item keeps its own height at the top of the row.
        QTest::newRow("rows top-aligned, as high as the tallest")
            << 200 << Sizes { { 80, 30 }, { 80, 10 }, { 80, 12 } }
            << Rects { { 8, 8, 80, 30 }, { 96, 8, 80, 10 }, { 8, 46, 80, 12 } };
        // The 500-point item keeps its full width although only 184 points fit inside the margins,
        // and the next item moves below it to y = 36.
        QTest::newRow("over-wide first item stays whole on its row")
            << 200 << Sizes { { 500, 20 }, { 50, 20 } } << Rects { { 8, 8, 500, 20 }, { 8, 36, 50, 20 } };
        // 50 + 8 + 500 exceeds 184, so the wide item wraps to y = 36, and its 24-point height puts
        // the last item at 36 + 24 + 8 = 68.
        QTest::newRow("over-wide later item gets a row of its own")
            << 200 << Sizes { { 50, 20 }, { 500, 24 }, { 50, 20 } }
            << Rects { { 8, 8, 50, 20 }, { 8, 36, 500, 24 }, { 8, 68, 50, 20 } };
        // A width of 10 leaves an inner width of -6, and each item still gets its preferred size
        // on a row of its own.
        QTest::newRow("narrower than one item")
            << 10 << Sizes { { 30, 20 }, { 30, 20 } } << Rects { { 8, 8, 30, 20 }, { 8, 36, 30, 20 } };
    }

    void placing()
    {
        QFETCH(int, width);
        QFETCH(Sizes, items);
        QFETCH(Rects, expected);
        QWidget host;
        auto* flow = new FlowLayout(8, &host);
        flow->setContentsMargins(8, 8, 8, 8);
        QList<Box*> boxes;
        for (const QSize& size : items) {
            boxes.append(new Box(size, 0, &host));
            flow->addWidget(boxes.last());
        }
        // The height is asked for before any geometry is set, so the last check below holds
        // heightForWidth to the rows that setGeometry actually lays out.
        const int height = flow->heightForWidth(width);
        host.resize(width, height);
        flow->setGeometry(QRect(0, 0, width, height));
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes.at(i)->geometry(), expected.at(i));
        // The measured height is exactly what the placed rows need.
        int bottom = 0;
        for (const QRect& r : expected)
            bottom = std::max(bottom, r.y() + r.height());
        // The bottom margin is added to the lowest placed edge: in the exact-fit row that is 8 +
        // 20 + 8 = 36.
        QCOMPARE(height, bottom + 8);
    }

    void withoutAWidthEverythingIsOneRow()
    {
        QWidget host;
        auto* flow = new FlowLayout(8, &host);
        flow->setContentsMargins(8, 8, 8, 8);
        flow->addWidget(new Box({ 100, 20 }, 0, &host));
        flow->addWidget(new Box({ 400, 30 }, 0, &host));
        flow->addWidget(new Box({ 60, 10 }, 0, &host));
        // Without a width, the size hint is one row: 592 = the margins plus the three widths plus
        // two spacings, and 46 = the tallest item, 30, plus both margins.
        QCOMPARE(flow->sizeHint(), QSize(8 + 100 + 8 + 400 + 8 + 60 + 8, 8 + 30 + 8));
        QVERIFY(flow->hasHeightForWidth());
    }

    void minimumIsTheWidestMinimumNotTheWidestItem()
    {
        QWidget host;
        auto* flow = new FlowLayout(8, &host);
        flow->setContentsMargins(8, 8, 8, 8);
        flow->addWidget(new Box({ 5000, 20 }, 0, &host)); // a chip with a very long text
        flow->addWidget(new Box({ 120, 26 }, 80, &host)); // the add field
        // The 5000-point item has a minimum width of 0 and the field's is 80, so the layout needs
        // 80 plus the two 8-point margins, not 5000 + 16.
        QCOMPARE(flow->minimumSize().width(), 80 + 16);
        // A fixed width of 300 must survive adjustSize, and the host's minimum hint must stay
        // within the 96 points found above.
        host.setFixedWidth(300);
        host.adjustSize();
        QCOMPARE(host.width(), 300);
        QVERIFY(host.minimumSizeHint().width() <= 96);
    }

    void hiddenItemsTakeNoRoom()
    {
        QWidget host;
        auto* flow = new FlowLayout(8, &host);
        auto* a = new Box({ 100, 20 }, 0, &host);
        auto* b = new Box({ 100, 20 }, 0, &host);
        auto* c = new Box({ 100, 20 }, 0, &host);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(a);
        flow->addWidget(b);
        flow->addWidget(c);
        // The host is shown before b is hidden, so a and c are visible and b alone is hidden.
        host.show();
        b->hide();
        flow->setGeometry(QRect(0, 0, 208, 100));
        // c moves into b's place at 100 + 8 = 108, and with no margins one 20-point row is all the
        // height that 208 points need.
        QCOMPARE(c->geometry(), QRect(108, 0, 100, 20));
        QCOMPARE(flow->heightForWidth(208), 20);
    }

    void insertWidgetKeepsOrder()
    {
        QWidget host;
        auto* flow = new FlowLayout(4, &host);
        auto* last = new Box({ 10, 10 }, 0, &host);
        flow->addWidget(last);
        auto* first = new Box({ 10, 10 }, 0, &host);
        // Index 0 puts the widget in front of the one already there, and index 99, past the end,
        // appends it.
        flow->insertWidget(0, first);
        auto* end = new Box({ 10, 10 }, 0, &host);
        flow->insertWidget(99, end);
        QCOMPARE(flow->itemAt(0)->widget(), first);
        QCOMPARE(flow->itemAt(1)->widget(), last);
        QCOMPARE(flow->itemAt(2)->widget(), end);
        // Asking for an index past the last item gives a null item.
        QCOMPARE(flow->itemAt(3), nullptr);
    }
};

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
