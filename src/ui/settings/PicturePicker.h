#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

/// The settings form's "选择图片" flow: shows a picture chooser over the form,
/// checks the chosen file (PictureCheck) and copies it into the background
/// folder (BackgroundAssets::saveImage()) on a thread of its own, then reports
/// the stored name or why the picture was refused.
///
/// A choice counts only while the form is on screen. The chooser is not
/// modal, so the popover can close under it (a break closes it, and the next
/// opening reloads the settings, which would lose the choice): a choice that
/// arrives while the form is hidden or gone is dropped, and a copy that
/// finishes then is removed again, so no copy is left behind unused.
class PicturePicker : public QObject {
    Q_OBJECT

public:
    /// Shows a picture chooser over `parent` and later calls `done` with the
    /// chosen file, or with an empty text when the user cancelled.
    using Chooser = std::function<void(QWidget* parent, std::function<void(const QString&)> done)>;

    /// The production chooser: a non-native QFileDialog over `parent`,
    /// limited to the formats Qt can decode, and not modal.
    static void fileDialog(QWidget* parent, std::function<void(const QString&)> done);

    /// Works for `form`, which must be its parent.
    explicit PicturePicker(QWidget* form);

    void setChooser(Chooser chooser);
    /// Opens the chooser.
    void pick();

signals:
    /// A chosen picture passed the check and was copied under `storedName`.
    void accepted(const QString& storedName);
    /// A chosen picture was refused; `reason` says why, for the user.
    void refused(const QString& reason);
    /// A choice has been dealt with: taken, refused, failed to copy, or
    /// dropped (with its copy) because the form was not on screen.
    void settled();

private:
    struct Outcome {
        QString storedName; ///< empty when nothing was copied
        QString problem; ///< why the picture was refused, or empty (for the console)
        QString problemShown; ///< the same in the user's language (for the form)
    };

    void choose(const QString& path);
    void finish(const Outcome& outcome);
    bool formShown() const;

    QWidget* m_form;
    Chooser m_chooser;
};
