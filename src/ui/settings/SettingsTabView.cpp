/*
 * Builds the settings popover's form: timers, schedule and appearance cards, then a save button
 * and a quit button, all in a vertically scrolling area. Pickers, sliders and the idle switch
 * write to SettingsViewModel as soon as the user changes them. The model's change signals come
 * back through the refresh methods, which reselect pickers without reporting a choice and show or
 * hide rows by mode. Quiet-hour times and message tags stay local in their fields until Return or
 * save(), and appear() reloads them from the model. save() persists the settings and pushes the
 * quiet hours, interval and idle settings to ReminderScheduler. Picture picking is handed to
 * PicturePicker.
 */
#include "ui/settings/SettingsTabView.h"

#include "engine/Console.h"
#include "engine/ReminderScheduler.h"
#include "engine/Settings.h"
#include "ui/backgrounds/BackgroundAssets.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/settings/CardDivider.h"
#include "ui/settings/FormText.h"
#include "ui/settings/NumberField.h"
#include "ui/settings/PicturePicker.h"
#include "ui/settings/PopupPicker.h"
#include "ui/settings/QuitButton.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/settings/SliderRow.h"
#include "ui/settings/SwitchToggle.h"
#include "ui/settings/TagAddField.h"
#include "ui/settings/TagEditorView.h"
#include "ui/theme/GlassSurface.h"
#include "ui/theme/PrimaryPillButton.h"
#include "ui/theme/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One corner radius shared by all three cards.
constexpr int cardRadius = 16;

/// A quiet-hours field: a borderless, centred line edit on a small well.
class TimeField : public QLineEdit {
public:
    TimeField(const QString& placeholder, const QString& accessibleName, QWidget* parent)
        : QLineEdit(parent)
    {
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        setFont(Theme::font(13));
        setPlaceholderText(placeholder);
        setAccessibleName(accessibleName);
        setFixedSize(72, 24);
        QPalette palette = this->palette();
        // A transparent base lets the well painted in paintEvent() show behind the text, as
        // NumberField does.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Theme::glassOnSurface());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter is scoped so it ends before QLineEdit::paintEvent() starts its own
            // painter on the same widget.
            QPainter painter(this);
            Theme::paintGlassWell(painter, rect(), 6);
        }
        QLineEdit::paintEvent(event);
    }
};

/// A glass card holding rows one under the other.
QVBoxLayout* cardColumn(GlassSurface* card)
{
    // Margins and spacing are zero because each row pads itself and CardDivider widgets separate
    // the rows.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

/// A row padded 12 with a title on the left, a flexible space and `control`
/// on the right; the title labels the control for assistive technology.
QWidget* labelledRow(const QString& title, const QFont& font, const QColor& color, QWidget* control,
    QWidget* parent, QLabel** titleOut = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    QLabel* label = FormText::label(title, font, color, row);
    label->setBuddy(control);
    // The buddy relation is how AT-SPI learns a combo box's label: on Linux
    // Qt names a combo box after its current option whatever its accessible
    // name. Where a platform does read the name, it is the title too.
    control->setAccessibleName(title);
    // Reparenting is needed because pickers are created without a parent and only receive one
    // here, inside the row.
    control->setParent(row);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    // The title label goes out only on request. Today every caller passes nothing.
    if (titleOut)
        *titleOut = label;
    return row;
}

QPushButton* smallBorderedButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(Theme::font(11));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SettingsTabView::SettingsTabView(SettingsViewModel& model, ReminderScheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_scheduler(scheduler)
    , m_quit([] { QCoreApplication::quit(); })
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Together with the horizontal bar being off, this lays the content out at the viewport's
    // width, so rows wrap or compress instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport does not fill its background, so the popover's glass shows around and between
    // the cards.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    // The content has no parent until setWidget() below takes it over.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(buildTimersCard(content));
    column->addWidget(buildScheduleCard(content));
    column->addWidget(buildAppearanceCard(content));

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = new PrimaryPillButton(tr("保存设置"), content);
    // The button keeps its own width, and the stretch before it pushes it to the right edge.
    saveButton->setFillsWidth(false);
    saveButton->setTint(Theme::brandPrimary());
    m_saveButton = saveButton;
    connect(saveButton, &QAbstractButton::clicked, this, &SettingsTabView::save);
    saveRow->addWidget(saveButton);
    column->addLayout(saveRow);

    column->addWidget(new CardDivider(0.5, 0, content));
    m_quitButton = new QuitButton(content);
    // m_quit is read at click time, so a setQuitAction() call after construction still takes
    // effect.
    connect(m_quitButton, &QAbstractButton::clicked, this, [this] {
        if (m_quit)
            m_quit();
    });
    column->addWidget(m_quitButton);
    // The trailing stretch keeps the cards at the top when the viewport is taller than the form.
    column->addStretch(1);
    m_scroll->setWidget(content);
    // QScrollArea makes its widget paint the window colour: the popover's
    // glass shows through the form instead.
    content->setAutoFillBackground(false);

    // The model is connected only now, after every row exists. The refresh calls then give the
    // rows their initial state. The blur picker is not among them; connectModel() selects it.
    connectModel();
    refreshIntervalNote();
    refreshIdle();
    refreshBackgroundMode();
    refreshCustomImage();
}

SettingsTabView::~SettingsTabView()
{
    // Tearing the widgets down moves the focus, and a number field losing it
    // commits: nothing may reach the model once this form is half gone.
    for (NumberField* field : findChildren<NumberField*>())
        field->blockSignals(true);
}

QString SettingsTabView::muteFormatError()
{
    // commitMuteTimes() and save() both show this text when either time fails to normalise.
    return tr("时间格式需为 HH:mm，例如 22:00");
}

QWidget* SettingsTabView::buildTimersCard(QWidget* parent)
{
    auto* card = new GlassSurface(GlassSurface::Kind::Card, cardRadius, parent);
    QVBoxLayout* column = cardColumn(card);
    m_intervalRow = new SliderRow(tr("提醒间隔"), tr("分钟"),
        { [this] { return m_model.reminderInterval(); },
            [this](double v) { m_model.setReminderInterval(v); } },
        1, 180, 1, card);
    column->addWidget(m_intervalRow);
    // The note starts empty. refreshIntervalNote() fills it and shows it only while intervalNote()
    // returns a text.
    m_intervalNote = FormText::captionLabel(QString(), FormText::secondary(), card);
    m_intervalNote->setContentsMargins(12, 0, 12, 8);
    column->addWidget(m_intervalNote);
    column->addWidget(new CardDivider(0.3, 12, card));
    m_countdownRow = new SliderRow(tr("主提醒倒计时"), tr("秒"),
        { [this] { return m_model.mainCountdown(); }, [this](double v) { m_model.setMainCountdown(v); } }, 30,
        90, 10, card);
    column->addWidget(m_countdownRow);
    return card;
}

QWidget* SettingsTabView::buildScheduleCard(QWidget* parent)
{
    auto* card = new GlassSurface(GlassSurface::Kind::Card, cardRadius, parent);
    QVBoxLayout* column = cardColumn(card);

    // Quiet hours.
    auto* quiet = new QWidget(card);
    auto* quietColumn = new QVBoxLayout(quiet);
    quietColumn->setContentsMargins(12, 12, 12, 12);
    quietColumn->setSpacing(6);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    QLabel* title
        = FormText::label(tr("免打扰"), Theme::font(13, QFont::Medium), Theme::glassOnSurface(), quiet);
    fields->addWidget(title);
    fields->addStretch(1);
    // The placeholders show the expected format. An empty field means no quiet hours, as the
    // default hint says.
    m_muteStartField = new TimeField(QStringLiteral("22:00"), tr("免打扰开始"), quiet);
    title->setBuddy(m_muteStartField);
    fields->addWidget(m_muteStartField);
    fields->addWidget(FormText::label(tr("至"), Theme::font(10), Theme::glassOnSurfaceVariant(), quiet));
    m_muteEndField = new TimeField(QStringLiteral("07:00"), tr("免打扰结束"), quiet);
    fields->addWidget(m_muteEndField);
    quietColumn->addLayout(fields);
    m_muteHint = FormText::captionLabel(QString(), FormText::secondary(), quiet);
    quietColumn->addWidget(m_muteHint);
    // Passing no error puts the default explanatory hint in the secondary colour.
    showMuteError(std::nullopt);
    // Only Return commits. Leaving a field keeps its text local until Return in either field or
    // save().
    connect(m_muteStartField, &QLineEdit::returnPressed, this, [this] { commitMuteTimes(); });
    connect(m_muteEndField, &QLineEdit::returnPressed, this, [this] { commitMuteTimes(); });
    column->addWidget(quiet);
    column->addWidget(new CardDivider(0.3, 12, card));

    // Idle pause.
    auto* idle = new QWidget(card);
    auto* idleColumn = new QVBoxLayout(idle);
    idleColumn->setContentsMargins(12, 12, 12, 12);
    idleColumn->setSpacing(10);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(8);
    auto* toggleTexts = new QVBoxLayout;
    toggleTexts->setSpacing(2);
    QLabel* idleTitle = FormText::label(
        tr("电脑闲置时暂停"), Theme::font(13, QFont::Medium), Theme::glassOnSurface(), idle);
    toggleTexts->addWidget(idleTitle);
    QLabel* idleHint = FormText::captionLabel(
        tr("离开电脑一段时间后倒计时自动暂停，重新操作时自动继续"), FormText::secondary(), idle);
    toggleTexts->addWidget(idleHint);
    m_idleSwitch = new SwitchToggle(idle);
    m_idleSwitch->setAccessibleName(idleTitle->text());
    m_idleSwitch->setAccessibleDescription(idleHint->text());
    idleTitle->setBuddy(m_idleSwitch);
    // clicked() is used instead of toggled() because it fires only for user clicks, so
    // setChecked() in refreshIdle() does not write back to the model.
    connect(
        m_idleSwitch, &QAbstractButton::clicked, this, [this](bool on) { m_model.setIdlePauseEnabled(on); });
    // A switch-style toggle: its label leading, the switch trailing.
    toggleRow->addLayout(toggleTexts, 1);
    toggleRow->addWidget(m_idleSwitch, 0, Qt::AlignTop);
    idleColumn->addLayout(toggleRow);

    // The picker is created without a parent; labelledRow() below reparents it into the row.
    m_idleThresholdPicker = new PopupPicker;
    for (int minutes : idlePauseMinuteChoices())
        m_idleThresholdPicker->addItem(tr("%n 分钟", nullptr, minutes), minutes);
    m_idleThresholdPicker->setAccessibleDescription(tr("闲置判定阈值"));
    // activated() fires only for user choices, so showValue() from refreshIdle() never writes to
    // the model again.
    connect(m_idleThresholdPicker, &QComboBox::activated, this,
        [this](int index) { m_model.setIdlePauseMinutes(m_idleThresholdPicker->itemData(index).toInt()); });
    m_idleThresholdRow = labelledRow(
        tr("闲置判定"), Theme::font(13), Theme::glassOnSurfaceVariant(), m_idleThresholdPicker, idle);
    // The idle column already pads 12, so the row's own padding is removed to line the picker up
    // with the switch.
    m_idleThresholdRow->layout()->setContentsMargins(0, 0, 0, 0);
    idleColumn->addWidget(m_idleThresholdRow);
    column->addWidget(idle);
    column->addWidget(new CardDivider(0.3, 12, card));

    // Messages.
    auto* messages = new QWidget(card);
    auto* messagesColumn = new QVBoxLayout(messages);
    messagesColumn->setContentsMargins(12, 12, 12, 12);
    messagesColumn->setSpacing(8);
    messagesColumn->addWidget(
        FormText::label(tr("文案提示"), Theme::font(13, QFont::Medium), Theme::glassOnSurface(), messages));
    messagesColumn->addWidget(
        FormText::captionLabel(tr("每行一条，弹框时按行分条展示"), FormText::secondary(), messages));
    m_tagEditor = new TagEditorView(messages);
    messagesColumn->addWidget(m_tagEditor);
    column->addWidget(messages);
    return card;
}

QWidget* SettingsTabView::buildAppearanceCard(QWidget* parent)
{
    auto* card = new GlassSurface(GlassSurface::Kind::Card, cardRadius, parent);
    QVBoxLayout* column = cardColumn(card);

    m_modePicker = new PopupPicker;
    // Each option's label is translated at runtime in the "BackgroundMode" context from its source
    // text. The untranslated value is kept as item data for the model.
    for (const BackgroundModeOption& option : BackgroundMode::options())
        m_modePicker->addItem(
            QCoreApplication::translate("BackgroundMode", option.label.toUtf8().constData()), option.value);
    m_modePicker->setAccessibleDescription(tr("背景来源"));
    connect(m_modePicker, &QComboBox::activated, this,
        [this](int index) { m_model.setBackgroundMode(m_modePicker->itemData(index).toString()); });
    column->addWidget(
        labelledRow(tr("背景"), Theme::font(13, QFont::Medium), Theme::glassOnSurface(), m_modePicker, card));
    column->addWidget(new CardDivider(0.3, 12, card));

    m_blurPicker = new PopupPicker;
    for (const BlurLevelOption& option : BlurLevel::options())
        m_blurPicker->addItem(
            QCoreApplication::translate("BlurLevel", option.label.toUtf8().constData()), option.value);
    m_blurPicker->setAccessibleDescription(tr("背景模糊"));
    connect(m_blurPicker, &QComboBox::activated, this,
        [this](int index) { m_model.setBackgroundBlur(m_blurPicker->itemData(index).toString()); });
    column->addWidget(labelledRow(
        tr("背景模糊"), Theme::font(13, QFont::Medium), Theme::glassOnSurface(), m_blurPicker, card));
    column->addWidget(new CardDivider(0.3, 12, card));

    auto* transparency = new QWidget(card);
    auto* transparencyColumn = new QVBoxLayout(transparency);
    transparencyColumn->setContentsMargins(0, 0, 0, 0);
    transparencyColumn->setSpacing(4);
    m_transparencyRow = new SliderRow(tr("背景透明度"), QStringLiteral("%"),
        { [this] { return m_model.backgroundTransparency(); },
            [this](double v) { m_model.setBackgroundTransparency(v); } },
        0, 90, 5, transparency);
    transparencyColumn->addWidget(m_transparencyRow);
    QLabel* transparencyHint
        = FormText::captionLabel(tr("0% = "
                                    "完全不透明（默认）；数值越大，弹框背景（壁纸+"
                                    "遮罩）越通透，可看到桌面内容（文字与卡片始终不透明）"),
            FormText::secondary(), transparency);
    transparencyHint->setContentsMargins(12, 0, 12, 8);
    transparencyColumn->addWidget(transparencyHint);
    column->addWidget(transparency);

    // The divider and the wallpaper row are shown only in "systemFixed" mode;
    // refreshBackgroundMode() toggles them.
    m_wallpaperDivider = new CardDivider(0.3, 12, card);
    column->addWidget(m_wallpaperDivider);
    m_wallpaperPicker = new PopupPicker;
    // Read once per process by SystemWallpaper; building the form lists nothing.
    const QStringList names = SystemWallpaper::availableNames();
    // Each item shows the display name and carries the raw wallpaper name as data. That raw name
    // is what the model stores and what refreshWallpaper() collects.
    for (const QString& name : names)
        m_wallpaperPicker->addItem(SystemWallpaper::wallpaperDisplayName(name), name);
    m_wallpaperPicker->setAccessibleDescription(tr("选择壁纸"));
    connect(m_wallpaperPicker, &QComboBox::activated, this,
        [this](int index) { m_model.setSystemWallpaperName(m_wallpaperPicker->itemData(index).toString()); });
    m_wallpaperRow = labelledRow(
        tr("选择壁纸"), Theme::font(13), Theme::glassOnSurfaceVariant(), m_wallpaperPicker, card);
    column->addWidget(m_wallpaperRow);

    // The divider, the image row and the picture note appear only in "customImage" mode.
    m_customImageDivider = new CardDivider(0.3, 12, card);
    column->addWidget(m_customImageDivider);
    m_customImageRow = new QWidget(card);
    auto* imageRow = new QHBoxLayout(m_customImageRow);
    imageRow->setContentsMargins(12, 12, 12, 12);
    imageRow->setSpacing(12);
    imageRow->addWidget(
        FormText::label(tr("自定义图片"), Theme::font(13), Theme::glassOnSurfaceVariant(), m_customImageRow));
    imageRow->addStretch(1);
    m_chooseImage = smallBorderedButton(tr("选择图片"), m_customImageRow);
    connect(m_chooseImage, &QAbstractButton::clicked, this, &SettingsTabView::pickBackgroundImage);
    imageRow->addWidget(m_chooseImage);
    m_clearImage = smallBorderedButton(tr("清除图片"), m_customImageRow);
    connect(m_clearImage, &QAbstractButton::clicked, this, &SettingsTabView::clearBackgroundImage);
    imageRow->addWidget(m_clearImage);
    column->addWidget(m_customImageRow);
    // Why a chosen picture was refused; shown under the buttons until the
    // next choice, a clearing or the next opening.
    m_pictureNote = FormText::captionLabel(QString(), FormText::red(), card);
    m_pictureNote->setContentsMargins(12, 0, 12, 12);
    m_pictureNote->hide();
    column->addWidget(m_pictureNote);
    // The view itself is the picker's form, so a choice counts only while this widget is visible.
    m_picker = new PicturePicker(this);
    connect(m_picker, &PicturePicker::accepted, this, [this](const QString& name) {
        // A stale refusal note is cleared before the new stored name reaches the model.
        showPictureNote(QString());
        m_model.setBackgroundImagePath(name);
    });
    // The refusal reason is already in the user's language. It shows only in custom-image mode.
    connect(m_picker, &PicturePicker::refused, this, &SettingsTabView::showPictureNote);
    return card;
}

void SettingsTabView::connectModel()
{
    SettingsViewModel* model = &m_model;
    // The interval row and the interval note are both redrawn, because the note compares the
    // model's interval with the running cycle's.
    connect(model, &SettingsViewModel::reminderIntervalChanged, this, [this] {
        m_intervalRow->showValue();
        refreshIntervalNote();
    });
    connect(model, &SettingsViewModel::mainCountdownChanged, m_countdownRow, &SliderRow::showValue);
    connect(
        model, &SettingsViewModel::backgroundTransparencyChanged, m_transparencyRow, &SliderRow::showValue);
    connect(model, &SettingsViewModel::idlePauseEnabledChanged, this, &SettingsTabView::refreshIdle);
    connect(model, &SettingsViewModel::idlePauseMinutesChanged, this, &SettingsTabView::refreshIdle);
    connect(model, &SettingsViewModel::backgroundModeChanged, this, &SettingsTabView::refreshBackgroundMode);
    // Blur has no refresh method, so the new value is selected directly, again without reporting a
    // choice.
    connect(model, &SettingsViewModel::backgroundBlurChanged, this,
        [this](const QString& blur) { m_blurPicker->showValue(blur); });
    connect(model, &SettingsViewModel::systemWallpaperNameChanged, this, &SettingsTabView::refreshWallpaper);
    connect(
        model, &SettingsViewModel::backgroundImagePathChanged, this, &SettingsTabView::refreshCustomImage);
    // The running cycle is not observed; the note follows every redraw the
    // model causes, as well as saves and appearances.
    connect(model, &SettingsViewModel::settingsChanged, this, &SettingsTabView::refreshIntervalNote);
    // This sets the initial blur selection, since none of the constructor's refresh calls covers
    // blur.
    m_blurPicker->showValue(m_model.backgroundBlur());
}

QString SettingsTabView::localMuteStart() const
{
    return m_muteStartField->text();
}

QString SettingsTabView::localMuteEnd() const
{
    return m_muteEndField->text();
}

QStringList SettingsTabView::localTags() const
{
    return m_tagEditor->tags();
}

void SettingsTabView::appear()
{
    // Local edits from an earlier showing are overwritten with the model's values. Unsaved quiet
    // hours and tags are discarded, and the add field and the picture note are cleared.
    m_muteStartField->setText(m_model.muteStart());
    m_muteEndField->setText(m_model.muteEnd());
    showMuteError(std::nullopt);
    // Stored text holds one message per line. For example, "a\n\nb" becomes the tags "a" and "b".
    m_tagEditor->setTags(tagsFromText(m_model.reminderText()));
    m_tagEditor->addField()->clear();
    showPictureNote(QString());
    refreshIntervalNote();
}

std::optional<QString> SettingsTabView::normalizedOrEmpty(const QString& text)
{
    // A blank field yields an empty text, meaning no quiet hours, instead of a failure. Any other
    // text is passed to normalizeTimeText(), and its empty result marks the input as invalid.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return ReminderScheduler::normalizeTimeText(trimmed);
}

QStringList SettingsTabView::tagsFromText(const QString& text)
{
    // Only completely empty lines are skipped. A line of spaces becomes a tag here and is dropped
    // only later by textFromTags().
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QString SettingsTabView::textFromTags(const QStringList& tags)
{
    // Whitespace-only tags are dropped but the rest are kept untrimmed. For example, "a", " " and
    // "b " give "a\nb ".
    QStringList kept;
    for (const QString& tag : tags) {
        if (!tag.trimmed().isEmpty())
            kept.append(tag);
    }
    return kept.join(u'\n');
}

std::optional<QString> SettingsTabView::intervalNote(double modelInterval, int currentIntervalMinutes)
{
    // There is no note while the model's interval, passed through truncatedToInt(), already equals
    // the running minutes. For example, if the cycle runs at 20 and the model's value truncates to
    // 25, the note names 20.
    if (SettingsViewModel::truncatedToInt(modelInterval, currentIntervalMinutes) == currentIntervalMinutes)
        return std::nullopt;
    // %n picks the plural form for the running minutes.
    return tr("当前倒计时仍按 %n 分钟运行，下一轮起按新间隔", nullptr, currentIntervalMinutes);
}

QString SettingsTabView::shownWallpaper(const QStringList& names, const std::optional<QString>& stored)
{
    // With nothing stored, the first listed wallpaper is shown, or nothing when the list is empty.
    if (!stored)
        return names.isEmpty() ? QString() : names.constFirst();
    if (names.contains(*stored))
        return *stored;
    // A stored "folder/file" whose folder is listed selects the folder. For example, names ["Sky"]
    // and stored "Sky/dark.jpg" give "Sky". Requiring slash > 0 keeps a leading slash from
    // producing an empty prefix.
    const qsizetype slash = stored->lastIndexOf(u'/');
    if (slash > 0 && names.contains(stored->left(slash)))
        return stored->left(slash);
    // An empty name matches no item, so showValue() leaves no selection.
    return QString();
}

void SettingsTabView::showMuteError(const std::optional<QString>& error)
{
    // The error is remembered as well as shown, so it stays readable after this call.
    m_muteInputError = error;
    if (error) {
        m_muteHint->setText(*error);
        FormText::setColor(m_muteHint, FormText::red());
    } else {
        m_muteHint->setText(tr("留空表示不启用免打扰；免打扰期间倒计时冻结，时段结束后继续"));
        FormText::setColor(m_muteHint, FormText::secondary());
    }
}

bool SettingsTabView::commitMuteTimes()
{
    const std::optional<QString> start = normalizedOrEmpty(m_muteStartField->text());
    const std::optional<QString> end = normalizedOrEmpty(m_muteEndField->text());
    // If either time is invalid, nothing reaches the model. Both fields keep what was typed so the
    // user can correct it.
    if (!start || !end) {
        showMuteError(muteFormatError());
        return false;
    }
    showMuteError(std::nullopt);
    // The fields show the normalised form of what was accepted.
    m_muteStartField->setText(*start);
    m_muteEndField->setText(*end);
    m_model.setMuteStart(*start);
    m_model.setMuteEnd(*end);
    // A commit saves at once and updates the scheduler's quiet hours without waiting for save().
    m_model.saveSettings();
    m_scheduler.updateMuteConfig(*start, *end);
    return true;
}

void SettingsTabView::save()
{
    const std::optional<QString> start = normalizedOrEmpty(m_muteStartField->text());
    const std::optional<QString> end = normalizedOrEmpty(m_muteEndField->text());
    // Unlike commitMuteTimes(), invalid times do not stop the rest of the save.
    if (start && end) {
        showMuteError(std::nullopt);
        m_muteStartField->setText(*start);
        m_muteEndField->setText(*end);
        m_model.setMuteStart(*start);
        m_model.setMuteEnd(*end);
    } else {
        // The fields fall back to the last good values; the rest is saved.
        showMuteError(muteFormatError());
        m_muteStartField->setText(m_model.muteStart());
        m_muteEndField->setText(m_model.muteEnd());
    }
    // Tags are joined back into one text, with whitespace-only tags dropped.
    m_model.setReminderText(textFromTags(m_tagEditor->tags()));
    m_model.saveSettings();
    // The scheduler gets the model's quiet hours, either the newly accepted times or the last good
    // ones restored above.
    m_scheduler.updateMuteConfig(m_model.muteStart(), m_model.muteEnd());
    m_scheduler.applyIntervalIfSmaller(m_model.settings().reminderInterval);
    m_scheduler.updateIdleConfig(m_model.idlePauseEnabled(), m_model.idlePauseMinutes());
    // The note is recomputed because the scheduler's current interval may have changed through
    // applyIntervalIfSmaller().
    refreshIntervalNote();
}

void SettingsTabView::setPictureChooser(PictureChooser chooser)
{
    // m_picker is created during construction, so the chooser can be replaced at any time after
    // it.
    m_picker->setChooser(std::move(chooser));
}

void SettingsTabView::setQuitAction(std::function<void()> quit)
{
    m_quit = std::move(quit);
}

void SettingsTabView::pickBackgroundImage()
{
    m_picker->pick();
}

void SettingsTabView::showPictureNote(const QString& reason)
{
    m_pictureNote->setText(reason);
    // The note shows only when it has text and the mode is "customImage". refreshBackgroundMode()
    // applies the same rule when the mode changes.
    m_pictureNote->setVisible(!reason.isEmpty() && m_model.backgroundMode() == QLatin1String("customImage"));
}

void SettingsTabView::clearBackgroundImage()
{
    // The stored copy is removed before the model forgets its name. Nothing is removed when no
    // image is set.
    if (const std::optional<QString> path = m_model.backgroundImagePath())
        BackgroundAssets::removeImage(*path);
    showPictureNote(QString());
    m_model.setBackgroundImagePath(std::nullopt);
}

void SettingsTabView::refreshIntervalNote()
{
    const std::optional<QString> note
        = intervalNote(m_model.reminderInterval(), m_scheduler.currentIntervalMinutes());
    m_intervalNote->setText(note.value_or(QString()));
    // The note is hidden when there is none, so the empty label takes no space in the card.
    m_intervalNote->setVisible(note.has_value());
}

void SettingsTabView::refreshIdle()
{
    m_idleSwitch->setChecked(m_model.idlePauseEnabled());
    m_idleThresholdPicker->showValue(m_model.idlePauseMinutes());
    // The threshold picker is offered only while idle pause is on, but it is kept in sync either
    // way.
    m_idleThresholdRow->setVisible(m_model.idlePauseEnabled());
}

void SettingsTabView::refreshBackgroundMode()
{
    const QString mode = m_model.backgroundMode();
    m_modePicker->showValue(mode);
    const bool fixed = mode == QLatin1String("systemFixed");
    const bool custom = mode == QLatin1String("customImage");
    m_wallpaperDivider->setVisible(fixed);
    m_wallpaperRow->setVisible(fixed);
    m_customImageDivider->setVisible(custom);
    m_customImageRow->setVisible(custom);
    // This is the same visibility rule as in showPictureNote(), so a refusal note hidden by a mode
    // change returns when the mode comes back.
    m_pictureNote->setVisible(custom && !m_pictureNote->text().isEmpty());
    // Entering fixed mode reselects the wallpaper from the model, since the stored name may have
    // changed while the row was hidden.
    if (fixed)
        refreshWallpaper();
}

void SettingsTabView::refreshWallpaper()
{
    // The names come back from the items' data, that is, the list built once when the form was
    // created.
    QStringList names;
    names.reserve(m_wallpaperPicker->count());
    for (int i = 0; i < m_wallpaperPicker->count(); ++i)
        names.append(m_wallpaperPicker->itemData(i).toString());
    m_wallpaperPicker->showValue(shownWallpaper(names, m_model.systemWallpaperName()));
}

void SettingsTabView::refreshCustomImage()
{
    // The clear button appears only while a stored picture path exists.
    m_clearImage->setVisible(m_model.backgroundImagePath().has_value());
}
