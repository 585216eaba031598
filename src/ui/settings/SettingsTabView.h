#pragma once

#include "ui/settings/PicturePicker.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CardDivider;
class PopupPicker;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QuitButton;
class ReminderScheduler;
class SettingsViewModel;
class SliderRow;
class SwitchToggle;
class TagEditorView;

/// The popover's settings form: a scrolling column of three glass cards
/// (timers; quiet hours, idle pause and messages; background), the save row,
/// a divider and the quit button.
///
/// Sliders, the switch and the pickers edit the settings view model directly
/// and change nothing else until a save. The quiet-hours texts, the message
/// list and the quiet-hours error are the form's own; appear() fills them
/// from the model, and they reach the model only when committed:
/// commitMuteTimes() (Return in a quiet-hours field) stores the model and
/// hands the scheduler the quiet hours; save() stores everything and hands
/// the scheduler the quiet hours, the interval (when shorter) and the idle
/// setting.
///
/// The popover builds a fresh form each time its settings tab is selected
/// and calls appear() right after and on every opening while it is shown.
class SettingsTabView : public QWidget {
    Q_OBJECT

public:
    /// Shows a picture chooser over `parent` and later calls `done` with the
    /// chosen file, or with an empty text when the user cancelled.
    using PictureChooser = PicturePicker::Chooser;

    /// The quiet-hours error text.
    static QString muteFormatError();

    /// `model` and `scheduler` must outlive the form.
    SettingsTabView(SettingsViewModel& model, ReminderScheduler& scheduler, QWidget* parent = nullptr);
    ~SettingsTabView() override;

    /// Refills the form's own state from the model: the quiet-hours texts, the
    /// message list; clears the error.
    void appear();
    /// The "保存设置" action.
    void save();
    /// The submit action of both quiet-hours fields; true when both texts
    /// were valid and were stored.
    bool commitMuteTimes();
    /// The "选择图片" action: opens the chooser (not modal); a chosen picture
    /// that passes the checks is copied off the GUI thread and becomes the
    /// model's picture, while the form is on screen (see PicturePicker). A
    /// refused one shows why under the buttons.
    void pickBackgroundImage();
    /// The "清除图片" action: deletes the stored copy and clears the model's
    /// picture (stored with the next save).
    void clearBackgroundImage();

    /// Empty or blank: the empty text (no quiet hours). Otherwise the
    /// canonical "HH:mm" of the trimmed text, or nothing when it is no time.
    static std::optional<QString> normalizedOrEmpty(const QString& text);
    /// The stored message text as a list: split at line feeds, empty pieces
    /// dropped, nothing trimmed.
    static QStringList tagsFromText(const QString& text);
    /// The list as stored text: entries blank after trimming dropped, the
    /// rest joined untrimmed with line feeds.
    static QString textFromTags(const QStringList& tags);
    /// The interval note for a model interval and the running cycle's
    /// minutes, or nothing when they agree (the model's value truncated).
    static std::optional<QString> intervalNote(double modelInterval, int currentIntervalMinutes);

    /// The wallpaper the picker shows for the model's `stored` name among
    /// `names`: the stored name when listed; for an older stored name of one
    /// size variant ("<package>/<file>") its listed package; with none stored
    /// the first name; otherwise (or with no names) the empty text.
    static QString shownWallpaper(const QStringList& names, const std::optional<QString>& stored);

    /// Replaces the picture chooser (tests). Unset: PicturePicker::fileDialog().
    void setPictureChooser(PictureChooser chooser);
    /// Replaces what the quit button does (tests). Unset: the program's
    /// ordinary clean shutdown, the path a SIGTERM takes.
    void setQuitAction(std::function<void()> quit);

    // The form's own state.
    QString localMuteStart() const;
    QString localMuteEnd() const;
    QStringList localTags() const;
    std::optional<QString> muteInputError() const { return m_muteInputError; }

    // Parts, for tests and assistive technology checks.
    QScrollArea* scrollArea() const { return m_scroll; }
    SliderRow* intervalRow() const { return m_intervalRow; }
    SliderRow* countdownRow() const { return m_countdownRow; }
    SliderRow* transparencyRow() const { return m_transparencyRow; }
    QLabel* intervalNoteLabel() const { return m_intervalNote; }
    QLineEdit* muteStartField() const { return m_muteStartField; }
    QLineEdit* muteEndField() const { return m_muteEndField; }
    QLabel* muteHintLabel() const { return m_muteHint; }
    SwitchToggle* idleSwitch() const { return m_idleSwitch; }
    QWidget* idleThresholdRow() const { return m_idleThresholdRow; }
    PopupPicker* idleThresholdPicker() const { return m_idleThresholdPicker; }
    TagEditorView* tagEditor() const { return m_tagEditor; }
    PopupPicker* backgroundModePicker() const { return m_modePicker; }
    PopupPicker* backgroundBlurPicker() const { return m_blurPicker; }
    QWidget* wallpaperRow() const { return m_wallpaperRow; }
    PopupPicker* wallpaperPicker() const { return m_wallpaperPicker; }
    QWidget* customImageRow() const { return m_customImageRow; }
    QPushButton* chooseImageButton() const { return m_chooseImage; }
    QPushButton* clearImageButton() const { return m_clearImage; }
    /// Why the last chosen picture was refused; hidden when none was.
    QLabel* pictureNoteLabel() const { return m_pictureNote; }
    QAbstractButton* saveButton() const { return m_saveButton; }
    QuitButton* quitButton() const { return m_quitButton; }

private:
    QWidget* buildTimersCard(QWidget* parent);
    QWidget* buildScheduleCard(QWidget* parent);
    QWidget* buildAppearanceCard(QWidget* parent);
    void connectModel();

    void showMuteError(const std::optional<QString>& error);
    void showPictureNote(const QString& reason);
    void refreshIntervalNote();
    void refreshIdle();
    void refreshBackgroundMode();
    void refreshWallpaper();
    void refreshCustomImage();

    SettingsViewModel& m_model;
    ReminderScheduler& m_scheduler;
    std::optional<QString> m_muteInputError;
    PicturePicker* m_picker = nullptr;
    std::function<void()> m_quit;

    QScrollArea* m_scroll = nullptr;
    SliderRow* m_intervalRow = nullptr;
    SliderRow* m_countdownRow = nullptr;
    SliderRow* m_transparencyRow = nullptr;
    QLabel* m_intervalNote = nullptr;
    QLineEdit* m_muteStartField = nullptr;
    QLineEdit* m_muteEndField = nullptr;
    QLabel* m_muteHint = nullptr;
    SwitchToggle* m_idleSwitch = nullptr;
    QWidget* m_idleThresholdRow = nullptr;
    PopupPicker* m_idleThresholdPicker = nullptr;
    TagEditorView* m_tagEditor = nullptr;
    PopupPicker* m_modePicker = nullptr;
    PopupPicker* m_blurPicker = nullptr;
    CardDivider* m_wallpaperDivider = nullptr;
    QWidget* m_wallpaperRow = nullptr;
    PopupPicker* m_wallpaperPicker = nullptr;
    CardDivider* m_customImageDivider = nullptr;
    QWidget* m_customImageRow = nullptr;
    QPushButton* m_chooseImage = nullptr;
    QPushButton* m_clearImage = nullptr;
    QLabel* m_pictureNote = nullptr;
    QAbstractButton* m_saveButton = nullptr;
    QuitButton* m_quitButton = nullptr;
};
