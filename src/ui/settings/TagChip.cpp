#include "ui/settings/TagChip.h"

#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

/// The chip's remove button: an "xmark" with no platform chrome.
class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // A 10-point symbol: the cross spans about 7 points of a 12-point box.
    QSize sizeHint() const override { return { 12, 12 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = Theme::glassOnSurfaceVariant();
        if (isDown())
            color = Theme::withOpacity(color, 0.6);
        painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
        const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        if (hasFocus()) {
            painter.setPen(QPen(Theme::brandPrimary(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

} // namespace

TagChip::TagChip(const QString& text, int index, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_index(index)
    , m_label(new QLabel(this))
    , m_remove(new RemoveButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    row->setSizeConstraint(QLayout::SetNoConstraint);

    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setFont(Theme::font(13));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::glassOnSurface());
    m_label->setPalette(palette);
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    m_remove->setAccessibleName(tr("删除 %1").arg(text));
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeRequested(m_index); });

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The editor hides a chip it hosts outside itself while it is hidden;
    // the chip keeps its place in the flow meanwhile.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    // A click selects the chip for Delete; Tab still goes from one remove
    // button to the next.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(text);
}

void TagChip::keyPressEvent(QKeyEvent* event)
{
    // Also reached from the focused remove button, which ignores these keys.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit removeRequested(m_index);
        return;
    }
    QWidget::keyPressEvent(event);
}

QSize TagChip::minimumSizeHint() const
{
    return { 0, sizeHint().height() };
}

void TagChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow (black at 5 %, 1 point down, radius 2) is kept inside the
    // chip's own rectangle so neighbours never paint over it.
    const QRectF chip = QRectF(rect()).adjusted(0, 0, 0, -1);
    painter.fillPath(Theme::continuousRoundedRect(chip.translated(0, 1), cornerRadius),
        Theme::withOpacity(Qt::black, 0.05));
    painter.fillPath(Theme::continuousRoundedRect(chip, cornerRadius), Qt::white);
    Theme::strokeInside(painter, chip, cornerRadius,
        hasFocus() ? Theme::withOpacity(Theme::brandPrimary(), 0.6)
                   : Theme::withOpacity(Theme::glassOutlineVariant(), 0.4));
}
