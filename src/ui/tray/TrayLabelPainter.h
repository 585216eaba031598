#pragma once

#include "ui/tray/TrayLabel.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

class TrayIcon;

/// Draws the countdown state onto the tray icon: the drop in the state's
/// colour, the label text and the tool tip ("Tarrio" and the same text, or
/// the text set with setToolTipText()).
///
/// It is fed on every assignment of the countdown's fields (once a second
/// while running, several times in a row on a start or stop) and remembers
/// the text and paused flag it last drew: a delivery with the same two
/// changes nothing, so neither the icon pictures nor any bus signal are
/// rebuilt or sent for it.
class TrayLabelPainter {
public:
    /// The width hosts should reserve for the label: the widest countdown
    /// that can occur (180 minutes).
    static QString labelGuide() { return QStringLiteral("000:00"); }

    /// Paints onto `icon`, which must outlive the painter.
    explicit TrayLabelPainter(TrayIcon* icon);

    /// One delivery of the countdown's state. Returns true when it redrew.
    bool update(int remainingSeconds, bool isPaused, bool isIdlePaused, bool isMuted);

    /// A tool tip text shown instead of the label's (a pause that ends by
    /// itself says when); empty gives the label's text back. Applied at once.
    void setToolTipText(const QString& text);
    QString toolTipText() const { return m_toolTipText; }

    QString lastTimeString() const { return m_lastTimeString; }
    bool lastPausedState() const { return m_lastPausedState; }
    /// How many deliveries redrew the icon since construction.
    int redrawCount() const { return m_redrawCount; }

private:
    void updateToolTip();

    TrayIcon* m_icon;
    // The drop comes in two colours only: draw each once.
    QHash<QRgb, QList<QImage>> m_dropImages;
    QString m_lastTimeString;
    QString m_toolTipText; ///< instead of the label's text when not empty
    bool m_lastPausedState = false;
    int m_redrawCount = 0;
};
