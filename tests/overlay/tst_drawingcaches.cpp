// Qt's drawing caches are given back after a break: the font files mapped
// for the overlay's text go, and text drawn afterwards is drawn as before.

#include "ui/overlay/MainReminderView.h"
#include "ui/theme/DrawingCaches.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStaticText>
#include <QTest>

namespace {

const QString chinese = QStringLiteral("站起来走一走，看看远处 00:30");

/// Font files mapped into this process now (FreeType maps a face's file
/// while Qt keeps an engine for it).
QStringList mappedFontFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        const QString lower = path.toLower();
        if ((lower.endsWith(QLatin1String(".ttf")) || lower.endsWith(QLatin1String(".ttc"))
                || lower.endsWith(QLatin1String(".otf")))
            && !files.contains(path))
            files.append(path);
    }
    return files;
}

QImage drawn(const QString& text, int pixelSize)
{
    QImage image(900, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

} // namespace

class TestDrawingCaches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFontFilesOfDrawnTextAreLetGo()
    {
        QVERIFY(mappedFontFiles().isEmpty());
        const QImage before = drawn(chinese, 64);
        QVERIFY2(!mappedFontFiles().isEmpty(), "drawing Chinese text maps no font file");

        DrawingCaches::release();
        QCOMPARE(mappedFontFiles(), QStringList());

        // Drawn again: same pixels, the files mapped again while in use.
        QCOMPARE(drawn(chinese, 64), before);
        QVERIFY(!mappedFontFiles().isEmpty());
        DrawingCaches::release();
        QCOMPARE(mappedFontFiles(), QStringList());
    }

    void textLaidOutBeforeIsDrawnTheSameAfter()
    {
        // Laid out and drawn once before the release, drawn again after: the
        // layout's font still works (and, under the address sanitizer, reaches
        // no freed engine).
        QFont font;
        font.setPixelSize(40);
        QStaticText text(chinese);
        text.prepare(QTransform(), font);
        const auto draw = [&] {
            QImage image(800, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawStaticText(QPointF(10, 30), text);
            return image;
        };
        const QImage before = draw();
        DrawingCaches::release();
        QCOMPARE(draw(), before);
        DrawingCaches::release();
        QCOMPARE(drawn(chinese, 40), drawn(chinese, 40));
    }

    void aBreaksFontsAreOpenedAheadOfIt()
    {
        DrawingCaches::release();
        QCOMPARE(mappedFontFiles(), QStringList());
        MainReminderView::warmUpFonts(QStringLiteral("站起来走一走\n看看远处"));
        QVERIFY(!mappedFontFiles().isEmpty());
        DrawingCaches::release();
    }

    void styledPixmapsAreDropped()
    {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::red);
        QVERIFY(QPixmapCache::insert(QStringLiteral("tarrio-test"), pixmap));
        QPixmap found;
        QVERIFY(QPixmapCache::find(QStringLiteral("tarrio-test"), &found));
        DrawingCaches::release();
        QVERIFY(!QPixmapCache::find(QStringLiteral("tarrio-test"), &found));
    }
};

QTEST_MAIN(TestDrawingCaches)
#include "tst_drawingcaches.moc"
