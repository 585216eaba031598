/*
 * Makes the settings form's plain-text labels from a font and a colour, plus a wrapping, top-left
 * caption variant at the caption size. The colour lives in the label's WindowText palette entry,
 * so setColor() can recolour any label made here at any later time.
 */
#include "ui/settings/FormText.h"

#include "ui/theme/Theme.h"

#include <QLabel>

namespace FormText {

QColor secondary()
{
    return QColor(0, 0, 0, 128);
}

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

QFont caption()
{
    return Theme::font(10);
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so markup characters in a title or a reason appear literally instead of
    // being parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setColor(label, color);
    return label;
}

QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* caption = label(text, FormText::caption(), color, parent);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return caption;
}

void setColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace FormText
