#pragma once

#include "ui/overlay/Backdrop.h"
#include "ui/overlay/BackgroundProvider.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

class QThreadPool;

#include <memory>

class CountdownProgressView;
class GhostCapsuleButton;
class ReminderViewModel;

/// The full-screen picture of a break on one screen, from back to front: the
/// background (a blurred, dimmed picture, or dark fallback colours until one
/// arrives) at the opacity the transparency setting asks for; the title and
/// one card per message line; the countdown in the middle; the skip button at
/// the bottom.
///
/// Every screen gets its own view, all observing one shared model, which the
/// views keep alive between them. The view is see-through
/// (WA_TranslucentBackground): a window hosting it must be translucent too.
/// When first shown, the view asks `provider` for its picture on a worker
/// thread; a later change of the settings does not reload it.
class MainReminderView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal topPadding = 80;
    static constexpr qreal sidePadding = 40;
    static constexpr qreal columnSpacing = 32; ///< between the title and the cards
    static constexpr qreal titlePoints = 64;
    static constexpr qreal cardWidth = 360;
    static constexpr qreal cardPadding = 16;
    static constexpr qreal cardSpacing = 8;
    static constexpr qreal cardContentSpacing = 16; ///< between a card's glyph and its text
    static constexpr qreal cardCornerRadius = 12;
    static constexpr qreal cardPoints = 24;
    static constexpr qreal countdownPoints = 120;
    static constexpr qreal bottomPadding = 80;

    /// The views of a break share `viewModel` (made without a QObject parent)
    /// and keep it alive; `provider` makes this screen's picture.
    MainReminderView(
        std::shared_ptr<ReminderViewModel> viewModel, BackgroundProvider provider, QWidget* parent = nullptr);
    ~MainReminderView() override;

    ReminderViewModel& viewModel() const { return *m_viewModel; }

    /// Blur radius in points for the model's blur level (unknown names blur
    /// like "standard").
    int blurRadius() const;
    /// The message lines of `text`: split at line feeds, empty pieces
    /// dropped, nothing trimmed.
    static QStringList messageLines(const QString& text);
    /// The threads that make the backgrounds: a pool of their own, never Qt's
    /// global one (tests wait on it).
    static QThreadPool* backgroundPool();

    /// Where backgrounds made ahead of the break are found. Consulted once,
    /// when the view is first shown: a finished one is on screen from the
    /// first frame, one still being made is waited for instead of making
    /// another. Unset, or nothing for this view: the view asks `provider`.
    void setPreparedBackgrounds(PreparedBackgroundSource source);
    /// What this view asks for now: its model's background choice, its screen
    /// and its size in device pixels.
    PreparedBackgroundKey backgroundKey() const;

    /// The finished background layer (see backgroundLayer()); null while
    /// loading, when there is none, and once it has been combined into the
    /// frame the view paints (only that frame is kept for the rest of the
    /// break).
    QImage backgroundImage() const { return m_backgroundImage; }
    /// What the view paints of `picture` (as a BackgroundProvider makes it,
    /// at the view's pixel size) with the transparency setting
    /// `transparency`: the picture dimmed, at the layer's opacity, in
    /// ARGB32_Premultiplied. Made on the thread that made the picture, so the
    /// first frame only copies it; null for a null picture. A background
    /// made ahead of the break for a PreparedBackgroundKey is this layer,
    /// made with the key's transparency.
    static QImage backgroundLayer(QImage picture, int transparency);
    /// Whether the background shows a picture (not the fallback colours).
    bool hasBackgroundPicture() const { return m_hasPicture; }
    /// Whether the picture has been asked for and has not arrived yet.
    bool isLoadingBackground() const { return m_loading; }

    /// What lies behind the view where the desktop cannot blend a see-through
    /// window (X11 without a compositor): a picture of the screen taken before
    /// the overlay appeared. The background is painted over it, so the
    /// transparency setting, the picture's faded edges and the fallback
    /// colours look as they do over the live desktop, and the view comes out
    /// opaque. Null (the default): the view stays see-through. Where it keeps
    /// only parts of the screen, the rest of the background must be opaque.
    void setBackdrop(const Backdrop& backdrop);
    Backdrop backdrop() const { return m_backdrop; }

    /// Where the title, the cards, the countdown and the skip button are.
    QRectF titleRect() const { return m_titleRect; }
    QList<QRectF> cardRects() const;
    CountdownProgressView* countdownView() const { return m_countdown; }
    GhostCapsuleButton* skipButton() const { return m_skipButton; }

    /// Draws what a break shows first (title, the message lines of
    /// `reminderText`, the countdown's digits, the skip button's label) once,
    /// where nobody sees it: the fonts are opened and their glyphs rasterised
    /// before the deadline rather than at it. Main thread only.
    static void warmUpFonts(const QString& reminderText);
    /// Makes the countdown's first number (`seconds`) with its glow for every
    /// screen's scale, as the views will paint it (see
    /// CountdownProgressView::prepareNumberImage()): the first frame then only
    /// copies it. Main thread only.
    static void warmUpCountdown(int seconds);

signals:
    /// The background load has ended, with a picture or without one.
    void backgroundLoaded();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Card {
        QRectF rect;
        QPainterPath glyph;
        QStaticText text;
        QPointF textOrigin;
    };

    /// Gives `countdown` the overlay's look: its size, colour and glow.
    static void styleCountdown(CountdownProgressView* countdown);
    void loadBackgroundImage();
    void setBackgroundImage(QImage image, int transparency);
    /// Shows the picture `future` brings once it is there; a finished
    /// `prepared` one at once, before the first frame.
    void awaitBackground(const QFuture<QImage>& future, bool prepared, int transparency);
    void layoutContent();
    void describePaintedTexts();
    void layoutChildren();
    QRectF cardColumnRect() const;
    const QPixmap& backgroundPixmap(qreal dpr);
    const QImage& titleImage(qreal dpr);
    void paintBackground(QPainter& painter, const QRegion& region, qreal dpr);
    void paintCards(QPainter& painter, const QRect& exposed);

    std::shared_ptr<ReminderViewModel> m_viewModel;
    BackgroundProvider m_provider;
    PreparedBackgroundSource m_prepared;
    bool m_loadStarted = false;
    bool m_loading = false;
    QImage m_backgroundImage;
    int m_backgroundTransparency = 0; ///< what m_backgroundImage was made with
    bool m_hasPicture = false;
    Backdrop m_backdrop;
    /// Picture, dimming, opacity and backdrop, at screen size. Once it is
    /// made the picture itself is let go: a break on two screens would
    /// otherwise hold every picture twice.
    QPixmap m_backgroundCache;
    qreal m_backgroundCacheAlpha = -1;
    QImage m_titleCache; ///< the title with its shadow

    QRectF m_titleRect;
    QList<Card> m_cards;

    CountdownProgressView* m_countdown;
    GhostCapsuleButton* m_skipButton;
};
