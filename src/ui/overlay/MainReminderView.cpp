#include "ui/overlay/MainReminderView.h"

#include "engine/Settings.h"
#include "ui/accessibility/AccessiblePaintedTexts.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/theme/CountdownProgressView.h"
#include "ui/theme/GhostCapsuleButton.h"
#include "ui/theme/Glyphs.h"
#include "ui/theme/Shadow.h"
#include "ui/theme/Theme.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextOption>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Backgrounds are made on threads of their own, not on Qt's global pool: Qt
// spreads its own large paintings (the GUI thread's included) over that pool,
// and a pool busy decoding and blurring one picture per screen would hold
// them up.
Q_GLOBAL_STATIC(QThreadPool, backgroundThreads)

const QString titleText = QStringLiteral("Tarrio");
const char* const skipText = QT_TRANSLATE_NOOP("MainReminderView", "跳过休息");
constexpr qreal titleShadowRadius = 4;
constexpr qreal titleShadowOpacity = 0.33;
constexpr qreal pictureDimming = 0.4;
// Pictograms stand a little taller than the text of the same size, as the
// symbol faces they stand in for draw them.
constexpr qreal glyphScale = 1.15;

/// `top` composited over `bottom` (source over, straight alpha).
QColor over(const QColor& top, const QColor& bottom)
{
    const float ta = top.alphaF();
    const float ba = bottom.alphaF() * (1.0f - ta);
    const float a = ta + ba;
    if (a <= 0.0f)
        return Qt::transparent;
    return QColor::fromRgbF((top.redF() * ta + bottom.redF() * ba) / a,
        (top.greenF() * ta + bottom.greenF() * ba) / a, (top.blueF() * ta + bottom.blueF() * ba) / a, a);
}

/// The fallback background while there is no picture: black at 60 % under
/// the accent colour at 10 %, then the layer's opacity.
QColor fallbackColor(qreal layerAlpha)
{
    QColor color = over(Theme::withOpacity(Theme::primaryBlue(), 0.1), Theme::withOpacity(Qt::black, 0.6));
    color.setAlphaF(color.alphaF() * static_cast<float>(layerAlpha));
    return color;
}

} // namespace

MainReminderView::MainReminderView(
    std::shared_ptr<ReminderViewModel> viewModel, BackgroundProvider provider, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_provider(std::move(provider))
    , m_countdown(new CountdownProgressView(this))
    , m_skipButton(new GhostCapsuleButton(tr(skipText), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);

    styleCountdown(m_countdown);
    m_countdown->setSeconds(m_viewModel->remainingSeconds(), m_viewModel->totalCountdownSeconds());
    m_skipButton->setFont(Theme::headlineFont());
    // Only a pointer click ends a break: a button that took keyboard focus
    // would end it on Space. Assistive technology still presses it.
    m_skipButton->setFocusPolicy(Qt::NoFocus);

    ReminderViewModel* model = m_viewModel.get();
    const auto showSeconds = [this] {
        m_countdown->setSeconds(m_viewModel->remainingSeconds(), m_viewModel->totalCountdownSeconds());
    };
    connect(model, &ReminderViewModel::remainingSecondsChanged, this, showSeconds);
    connect(model, &ReminderViewModel::totalCountdownSecondsChanged, this, showSeconds);
    connect(model, &ReminderViewModel::reminderTextChanged, this, [this] {
        const QRect before = cardColumnRect().toAlignedRect();
        layoutContent();
        update(before.united(cardColumnRect().toAlignedRect()));
        describePaintedTexts();
    });
    connect(model, &ReminderViewModel::backgroundTransparencyChanged, this, [this] {
        m_backgroundCache = {};
        update();
    });
    connect(m_skipButton, &QAbstractButton::clicked, this, [this] {
        // The model may close this view's window: keep it alive for the call.
        const auto keep = m_viewModel;
        keep->skip();
    });

    layoutContent();
    describePaintedTexts();
}

MainReminderView::~MainReminderView() = default;

void MainReminderView::warmUpFonts(const QString& reminderText)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const struct {
        QFont font;
        QString text;
    } lines[] = {
        { Theme::font(titlePoints, QFont::Bold), titleText },
        { Theme::font(cardPoints), messageLines(reminderText).join(QString()) },
        { Theme::font(countdownPoints, QFont::DemiBold), QStringLiteral("0123456789:") },
        { Theme::headlineFont(), tr(skipText) },
    };
    for (const auto& line : lines) {
        if (line.text.isEmpty())
            continue;
        const QFontMetrics metrics(line.font);
        const QSize size = metrics.boundingRect(line.text).size().boundedTo(QSize(4096, 512));
        QImage scratch(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        if (screen) {
            // The screen's resolution, so the fonts are those the windows use.
            scratch.setDotsPerMeterX(qRound(screen->logicalDotsPerInchX() / 0.0254));
            scratch.setDotsPerMeterY(qRound(screen->logicalDotsPerInchY() / 0.0254));
        }
        QPainter painter(&scratch);
        painter.setFont(line.font);
        painter.drawText(QPoint(0, metrics.ascent()), line.text);
    }
}

void MainReminderView::styleCountdown(CountdownProgressView* countdown)
{
    countdown->setFontSize(countdownPoints);
    countdown->setNumberColor(Qt::white);
    countdown->setGlow(true);
}

void MainReminderView::warmUpCountdown(int seconds)
{
    CountdownProgressView countdown;
    styleCountdown(&countdown);
    countdown.setSeconds(seconds, seconds);
    QList<qreal> scales;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (!scales.contains(screen->devicePixelRatio()))
            scales.append(screen->devicePixelRatio());
    }
    for (const qreal dpr : std::as_const(scales))
        countdown.prepareNumberImage(dpr);
}

int MainReminderView::blurRadius() const
{
    return BlurLevel::radius(m_viewModel->backgroundBlur());
}

QStringList MainReminderView::messageLines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QRectF> MainReminderView::cardRects() const
{
    QList<QRectF> rects;
    rects.reserve(m_cards.size());
    for (const Card& card : m_cards)
        rects.append(card.rect);
    return rects;
}

bool MainReminderView::event(QEvent* event)
{
    // A child whose size changed (the countdown growing a digit) asks to be
    // placed again.
    if (event->type() == QEvent::LayoutRequest)
        layoutChildren();
    return QWidget::event(event);
}

void MainReminderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadStarted)
        loadBackgroundImage();
}

void MainReminderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backgroundCache = {};
    layoutContent();
}

void MainReminderView::setPreparedBackgrounds(PreparedBackgroundSource source)
{
    m_prepared = std::move(source);
}

PreparedBackgroundKey MainReminderView::backgroundKey() const
{
    PreparedBackgroundKey key;
    key.request.mode = m_viewModel->backgroundMode();
    key.request.imagePath = m_viewModel->backgroundImagePath();
    key.request.wallpaperName = m_viewModel->systemWallpaperName();
    key.request.blurRadius = blurRadius();
    key.transparency = m_viewModel->backgroundTransparency();
    key.devicePixelRatio = devicePixelRatioF();
    QSize logical = size();
    if (logical.isEmpty() && screen())
        logical = screen()->size();
    key.pixelSize = (QSizeF(logical) * key.devicePixelRatio).toSize();
    key.screen = screen() ? screen()->name() : QString();
    return key;
}

void MainReminderView::loadBackgroundImage()
{
    m_loadStarted = true;
    m_loading = true;
    // Everything the worker needs is copied here, on the GUI thread; only the
    // finished picture comes back.
    const PreparedBackgroundKey key = backgroundKey();
    if (m_prepared) {
        if (std::optional<QFuture<QImage>> prepared = m_prepared(key)) {
            awaitBackground(*prepared, true, key.transparency);
            return;
        }
    }
    const QFuture<QImage> own = QtConcurrent::run(backgroundPool(),
        [provider = m_provider, request = key.request, pixels = key.pixelSize, dpr = key.devicePixelRatio,
            transparency = key.transparency]() -> QImage {
            if (!provider || pixels.isEmpty())
                return {};
            try {
                return backgroundLayer(provider(request, pixels, dpr), transparency);
            } catch (...) {
                // A picture that cannot be made leaves the fallback colours.
                return {};
            }
        });
    awaitBackground(own, false, key.transparency);
}

void MainReminderView::awaitBackground(const QFuture<QImage>& future, bool prepared, int transparency)
{
    if (prepared && future.isFinished()) {
        // Made ahead of the break: on screen from the first frame.
        setBackgroundImage(
            future.isValid() && future.resultCount() > 0 ? future.result() : QImage(), transparency);
        return;
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, transparency] {
        watcher->deleteLater();
        const QFuture<QImage> done = watcher->future();
        setBackgroundImage(done.resultCount() > 0 ? done.result() : QImage(), transparency);
    });
    watcher->setFuture(future);
}

QImage MainReminderView::backgroundLayer(QImage picture, int transparency)
{
    if (picture.isNull())
        return {};
    QImage layer = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&layer);
    painter.fillRect(layer.rect(), Theme::withOpacity(Qt::black, pictureDimming));
    const qreal alpha = ReminderViewModel::backgroundAlpha(transparency);
    if (alpha < 1.0) {
        // The layer's opacity, applied where the picture lies.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(layer.rect(), Theme::withOpacity(Qt::black, alpha));
    }
    painter.end();
    return layer;
}

QThreadPool* MainReminderView::backgroundPool()
{
    return backgroundThreads();
}

void MainReminderView::setBackdrop(const Backdrop& backdrop)
{
    m_backdrop = backdrop;
    m_backgroundCache = {};
    update();
}

void MainReminderView::setBackgroundImage(QImage image, int transparency)
{
    m_loading = false;
    m_hasPicture = !image.isNull();
    m_backgroundImage = std::move(image);
    m_backgroundTransparency = transparency;
    m_backgroundCache = {};
    update();
    emit backgroundLoaded();
}

QRectF MainReminderView::cardColumnRect() const
{
    QRectF column;
    for (const Card& card : m_cards)
        column = column.united(card.rect);
    return column.adjusted(-1, -1, 1, 1);
}

void MainReminderView::describePaintedTexts()
{
    // The title and the cards are painted: assistive technology gets them
    // from this list, the countdown and the skip button from their widgets.
    QList<PaintedText> texts { { [] { return titleText; }, [this] { return m_titleRect; },
        QAccessible::Heading } };
    const QStringList lines = messageLines(m_viewModel->reminderText());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        texts.append({ [line = lines[i]] { return line; },
            [this, i] { return i < m_cards.size() ? m_cards[i].rect : QRectF(); } });
    }
    AccessiblePaintedTexts::set(this, std::move(texts));
}

void MainReminderView::layoutContent()
{
    const qreal centerX = width() / 2.0;

    const QFontMetricsF titleMetrics(Theme::font(titlePoints, QFont::Bold));
    const qreal titleWidth = titleMetrics.horizontalAdvance(titleText);
    m_titleRect = QRectF(centerX - titleWidth / 2.0, topPadding, titleWidth, titleMetrics.height());

    const QFont font = Theme::font(cardPoints);
    const qreal glyphSize = std::round(cardPoints * glyphScale);
    const qreal textWidth = cardWidth - 2 * cardPadding - glyphSize - cardContentSpacing;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    m_cards.clear();
    const qreal left = std::round(centerX - cardWidth / 2.0);
    qreal y = m_titleRect.bottom() + columnSpacing;
    for (const QString& line : messageLines(m_viewModel->reminderText())) {
        Card card;
        card.text.setText(line);
        card.text.setTextFormat(Qt::PlainText);
        card.text.setTextOption(option);
        card.text.setTextWidth(textWidth);
        card.text.prepare(QTransform(), font);
        const qreal textHeight = std::max(card.text.size().height(), QFontMetricsF(font).height());
        const qreal row = std::max(glyphSize, textHeight);
        card.rect = QRectF(left, y, cardWidth, std::ceil(row + 2 * cardPadding));
        const qreal rowTop = y + cardPadding;
        card.glyph = Glyphs::checkmarkCircle(
            QRectF(left + cardPadding, rowTop + (row - glyphSize) / 2.0, glyphSize, glyphSize));
        card.textOrigin
            = QPointF(left + cardPadding + glyphSize + cardContentSpacing, rowTop + (row - textHeight) / 2.0);
        y = card.rect.bottom() + cardSpacing;
        m_cards.append(std::move(card));
    }
    layoutChildren();
}

void MainReminderView::layoutChildren()
{
    const QSize countdown = m_countdown->sizeHint();
    m_countdown->setGeometry((width() - countdown.width()) / 2, (height() - countdown.height()) / 2,
        countdown.width(), countdown.height());
    const QSize button = m_skipButton->sizeHint();
    m_skipButton->setGeometry((width() - button.width()) / 2,
        height() - static_cast<int>(bottomPadding) - button.height(), button.width(), button.height());
}

const QPixmap& MainReminderView::backgroundPixmap(qreal dpr)
{
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const qreal alpha = ReminderViewModel::backgroundAlpha(m_viewModel->backgroundTransparency());
    if (!m_backgroundCache.isNull() && m_backgroundCache.size() == pixels && m_backgroundCacheAlpha == alpha)
        return m_backgroundCache;
    if (m_hasPicture
        && (m_backgroundImage.isNull() || m_backgroundTransparency != m_viewModel->backgroundTransparency())) {
        // The layer was let go once combined, or was made for another
        // opacity; the frame changed size or opacity since (neither happens
        // during a break). It is made again, and the old frame, stretched,
        // shows meanwhile.
        m_backgroundImage = QImage();
        if (!m_loading) {
            m_loadStarted = false;
            loadBackgroundImage();
        }
        if (m_backgroundCache.isNull()) {
            m_backgroundCache = QPixmap(pixels);
            m_backgroundCache.fill(fallbackColor(alpha));
        } else if (m_backgroundCache.size() != pixels) {
            m_backgroundCache
                = m_backgroundCache.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        m_backgroundCache.setDevicePixelRatio(dpr);
        return m_backgroundCache;
    }

    // The picture's dimming and the layer's opacity were applied where the
    // picture was made (backgroundLayer()), so that the first frame only
    // copies pixels. The layer was made for the size the view had when it
    // asked; after a resize it is filled and cropped again. It is let go
    // here: only the frame stays, made in the layer's own pixels.
    QImage frame;
    if (!m_hasPicture) {
        // Only over a backdrop; otherwise the colours are filled directly.
        frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame.fill(fallbackColor(alpha));
    } else {
        frame = std::exchange(m_backgroundImage, QImage());
        if (frame.size() != pixels)
            frame = BackgroundLoader::fillAndCrop(frame, pixels);
    }
    if (!m_backdrop.isNull()) {
        // The screen as it was, slid under the layer: what a compositor would
        // have blended it with. Drawn beneath rather than copied and drawn
        // over, so the screen's picture is never duplicated.
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_backdrop.draw(painter, QRectF(QPoint(0, 0), pixels));
        painter.end();
        frame = std::move(frame).convertToFormat(QImage::Format_RGB32);
    }
    m_backgroundCache = QPixmap::fromImage(std::move(frame));
    m_backgroundCache.setDevicePixelRatio(dpr);
    m_backgroundCacheAlpha = alpha;
    return m_backgroundCache;
}

const QImage& MainReminderView::titleImage(qreal dpr)
{
    if (!m_titleCache.isNull() && m_titleCache.devicePixelRatio() == dpr)
        return m_titleCache;
    const QFont font = Theme::font(titlePoints, QFont::Bold);
    const QFontMetricsF metrics(font);
    const qreal margin = std::ceil(Shadow::reach(titleShadowRadius)) + 1;
    const QSizeF size = m_titleRect.size() + QSizeF(2 * margin, 2 * margin);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(margin, margin + metrics.ascent()), titleText);
    }
    m_titleCache = Shadow::withShadows(
        image, { { Theme::withOpacity(Qt::black, titleShadowOpacity), titleShadowRadius } });
    return m_titleCache;
}

void MainReminderView::paintBackground(QPainter& painter, const QRegion& region, qreal dpr)
{
    // The background is the first layer over a cleared, see-through surface:
    // copying it (Source) gives the same pixels as blending, faster.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!m_hasPicture && m_backdrop.isNull()) {
        const QColor color
            = fallbackColor(ReminderViewModel::backgroundAlpha(m_viewModel->backgroundTransparency()));
        for (const QRect& rect : region)
            painter.fillRect(rect, color);
    } else {
        const QPixmap& pixmap = backgroundPixmap(dpr);
        for (const QRect& rect : region) {
            const QRectF source(rect.x() * dpr, rect.y() * dpr, rect.width() * dpr, rect.height() * dpr);
            painter.drawPixmap(QRectF(rect), pixmap, source);
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void MainReminderView::paintCards(QPainter& painter, const QRect& exposed)
{
    if (m_cards.isEmpty() || !exposed.intersects(cardColumnRect().toAlignedRect()))
        return;
    const QColor fill = Theme::withOpacity(Qt::black, 0.25);
    const QColor border = Theme::withOpacity(Qt::white, 0.1);
    const QColor text = Theme::withOpacity(Qt::white, 0.9);
    painter.setFont(Theme::font(cardPoints));
    for (const Card& card : m_cards) {
        if (!exposed.intersects(card.rect.toAlignedRect()))
            continue;
        painter.fillPath(Theme::continuousRoundedRect(card.rect, cardCornerRadius), fill);
        painter.fillPath(card.glyph, Theme::brandSecondaryContainer());
        painter.setPen(text);
        painter.drawStaticText(card.textOrigin, card.text);
        Theme::strokeInside(painter, card.rect, cardCornerRadius, border);
    }
}

void MainReminderView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    paintBackground(painter, event->region(), dpr);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal titleMargin = std::ceil(Shadow::reach(titleShadowRadius)) + 1;
    const QRectF titleArea = m_titleRect.adjusted(-titleMargin, -titleMargin, titleMargin, titleMargin);
    if (event->rect().intersects(titleArea.toAlignedRect())) {
        const QPointF origin(
            std::round(titleArea.left() * dpr) / dpr, std::round(titleArea.top() * dpr) / dpr);
        painter.drawImage(origin, titleImage(dpr));
    }
    paintCards(painter, event->rect());
}
