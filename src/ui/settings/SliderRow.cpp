#include "ui/settings/SliderRow.h"

#include "ui/settings/FormText.h"
#include "ui/settings/NumberField.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QFont boundFont()
{
    QFont font = Theme::font(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

/// A slider that takes the wheel only while it has the keyboard focus: a
/// wheel turned over an unfocused slider scrolls the form around it instead
/// of changing the setting under the pointer.
class FocusWheelSlider : public QSlider {
public:
    explicit FocusWheelSlider(QWidget* parent)
        : QSlider(Qt::Horizontal, parent)
    {
        // Never WheelFocus: the wheel would hand it the focus first.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (!hasFocus()) {
            event->ignore(); // handed on to the parents, up to the scroll area
            return;
        }
        QSlider::wheelEvent(event);
    }
};

} // namespace

SliderRow::SliderRow(const QString& title, const QString& unit, Binding binding, int lower, int upper,
    int step, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_binding(std::move(binding))
    , m_lower(lower)
    , m_upper(upper)
    , m_step(step)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_titleLabel = FormText::label(title, Theme::font(13, QFont::Medium), Theme::glassOnSurface(), this);
    top->addWidget(m_titleLabel);
    top->addStretch(1);
    m_field = new NumberField(lower, upper, this);
    // The field has no title of its own: it goes by its row's.
    m_field->setAccessibleName(title);
    m_titleLabel->setBuddy(m_field);
    top->addWidget(m_field);
    top->addWidget(FormText::label(unit, Theme::font(13), Theme::glassOnSurfaceVariant(), this));
    column->addLayout(top);

    m_slider = new FocusWheelSlider(this);
    m_slider->setRange(lower, upper);
    m_slider->setSingleStep(step);
    m_slider->setPageStep(step);
    m_slider->setAccessibleName(title);
    QPalette palette = m_slider->palette();
    palette.setColor(QPalette::Highlight, Theme::brandPrimary());
    m_slider->setPalette(palette);
    column->addWidget(m_slider);

    auto* bounds = new QHBoxLayout;
    const QColor boundColor = Theme::withOpacity(Theme::glassOnSurfaceVariant(), 0.7);
    bounds->addWidget(FormText::label(QString::number(lower), boundFont(), boundColor, this));
    bounds->addStretch(1);
    bounds->addWidget(FormText::label(QString::number(upper), boundFont(), boundColor, this));
    column->addLayout(bounds);

    // Signals of the slider are blocked while it shows the model's value, so
    // this sees the user's moves only.
    connect(m_slider, &QSlider::valueChanged, this,
        [this](int position) { m_binding.write(steppedValue(position, m_step, m_lower, m_upper)); });
    connect(m_field, &NumberField::committed, this, [this](double value) { m_binding.write(value); });
    connect(m_field, &NumberField::rejected, this, &SliderRow::showValue);
    showValue();
}

double SliderRow::steppedValue(double x, double step, double lower, double upper)
{
    return std::clamp(step * std::round(x / step), lower, upper);
}

void SliderRow::showValue()
{
    const double value = m_binding.read();
    m_field->showValue(value);
    const QSignalBlocker quiet(m_slider);
    if (std::isfinite(value))
        m_slider->setValue(static_cast<int>(std::clamp(std::round(value), double(m_lower), double(m_upper))));
}
