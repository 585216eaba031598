/*
 * A line edit that keeps a typed number within [lower, upper]. Editing ends in commit(), which
 * runs the static submit rule and emits committed() with the rounded, clamped value or rejected().
 * showValue() is the way back from the model and writes through format(). The field paints its own
 * well and then lets QLineEdit draw the text over it.
 */
#include "ui/settings/NumberField.h"

#include "ui/theme/Theme.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

NumberField::NumberField(double lower, double upper, QWidget* parent)
    : QLineEdit(parent)
    , m_lower(lower)
    , m_upper(upper)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(Theme::font(13));
    setTextMargins(8, 0, 8, 0);
    setFixedSize(fieldWidth, fieldHeight);
    QPalette palette = this->palette();
    // A transparent base lets the well painted in paintEvent() show behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::glassOnSurface());
    setPalette(palette);
    // Return and the focus leaving after an edit both end here.
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
}

QString NumberField::format(double value)
{
    // NaN or an infinity shows as an empty field instead of a number.
    if (!std::isfinite(value))
        return QString();
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    // std::round: halves away from zero, also for what is merely shown.
    return c.toString(std::round(value), 'f', 0);
}

std::optional<double> NumberField::submitted(const QString& text, double lower, double upper)
{
    bool ok = false;
    const double parsed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || std::isnan(parsed))
        return std::nullopt;
    // Rounding comes before clamping. For example, "12.5" in 1..180 gives 13, "200" gives 180, and
    // " -3 " gives 1.
    return std::clamp(std::round(parsed), lower, upper);
}

void NumberField::showValue(double value)
{
    const QString shown = format(value);
    // Skipping an identical text keeps setText() from resetting the cursor and selection while the
    // user is in the field.
    if (text() != shown)
        setText(shown);
}

void NumberField::commit()
{
    const std::optional<double> value = submitted(text(), m_lower, m_upper);
    if (value)
        emit committed(*value);
    else
        emit rejected();
}

void NumberField::paintEvent(QPaintEvent* event)
{
    {
        // The painter is scoped so it is gone before QLineEdit::paintEvent() opens its own painter
        // on the same widget.
        QPainter painter(this);
        Theme::paintGlassWell(painter, rect(), cornerRadius);
    }
    QLineEdit::paintEvent(event);
}
