#pragma once

#include <QColor>
#include <QString>

/// What the tray item shows for one state of the countdown: the label text,
/// the paused flag it was drawn for (part of the redraw cache key) and the
/// colour of the drop and the text.
struct TrayLabel {
    QString text;
    bool paused = false;
    QColor colour;

    /// The rules, first match wins for the text: "免打扰中" while quiet hours
    /// hold the countdown, "闲置暂停中" while idle-paused, "已暂停" while
    /// paused, else the time left as minutes and seconds ("%02d:%02d",
    /// minutes not capped: 10800 s is "180:00"). Colour: grey when muted,
    /// else blue when not paused, else grey — blue whenever a time is shown.
    static TrayLabel forState(int remainingSeconds, bool isPaused, bool isIdlePaused, bool isMuted);

    /// The blue of a running countdown: #007AFF, the usual system blue. Fixed
    /// rather than taken from the palette, because the panel's colours are
    /// the host's, not ours, and Qt 6.4 has no accent colour role.
    static QColor blue();
    /// The grey of a held countdown: #8E8E93, the usual system grey; readable
    /// on light and dark panels alike.
    static QColor grey();

    bool operator==(const TrayLabel& other) const = default;
};
