/*
 * Turns countdown deliveries into icon, label and tool tip updates on a TrayIcon, skipping any
 * delivery whose text and paused flag match the last one drawn. Drop images are built once per
 * colour and kept in a hash keyed by the colour's RGBA value.
 */
#include "ui/tray/TrayLabelPainter.h"

#include "ui/tray/DropGlyph.h"
#include "ui/tray/TrayIcon.h"

TrayLabelPainter::TrayLabelPainter(TrayIcon* icon)
    : m_icon(icon)
{ }

bool TrayLabelPainter::update(int remainingSeconds, bool isPaused, bool isIdlePaused, bool isMuted)
{
    if (!m_icon)
        return false;
    const TrayLabel label = TrayLabel::forState(remainingSeconds, isPaused, isIdlePaused, isMuted);
    if (label.text == m_lastTimeString && label.paused == m_lastPausedState)
        return false;
    m_lastTimeString = label.text;
    m_lastPausedState = label.paused;
    ++m_redrawCount;
    // First use of a colour draws its images; later uses reuse the stored list, which setIcon()
    // finds equal and ignores when the colour has not changed.
    auto images = m_dropImages.find(label.colour.rgba());
    if (images == m_dropImages.end())
        images = m_dropImages.insert(label.colour.rgba(), trayDropImages(label.colour));
    m_icon->setIcon(*images);
    m_icon->setLabel(label.text, labelGuide());
    updateToolTip();
    return true;
}

void TrayLabelPainter::setToolTipText(const QString& text)
{
    if (text == m_toolTipText)
        return;
    m_toolTipText = text;
    // Before the first delivery there is no label to fall back to: the first
    // update() sets the tool tip.
    if (m_redrawCount > 0)
        updateToolTip();
}

void TrayLabelPainter::updateToolTip()
{
    if (!m_icon)
        return;
    m_icon->setToolTip(QStringLiteral("Tarrio"), m_toolTipText.isEmpty() ? m_lastTimeString : m_toolTipText);
}
