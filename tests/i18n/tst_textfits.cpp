// Every text of the popover (dashboard and settings tab, in its fixed
// 360 × 560 panel) and of a break's overlay fits its widget and overlaps no
// other text, in Chinese and in English; ctest runs it at 100 % and at 200 %
// (QT_SCALE_FACTOR=2).

#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/BreakLogStore.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/settings/SettingsTabView.h"
#include "ui/tray/PopoverWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

class NoIdle final : public IdleTimeSource {
public:
    // Always reports no idle time.
    double idleSeconds() override { return 0; }
};

/// The popover as the tray owner builds it, with quiet hours on so that their
/// fields and hint show, and the background mode given (each shows rows of
/// its own).
struct Popover {
    explicit Popover(const QString& backgroundMode)
    {
        Settings settings;
        settings.backgroundMode = backgroundMode;
        // The settings are saved before the view is built, so the view starts with the given
        // background mode.
        store.saveSettings(settings);
        view = new SettingsPopoverView(
            SettingsPopoverView::Services { scheduler, store, activities, time, breaks });
        view->setSettingsTabHooks({
            [this](SettingsViewModel& model, QWidget* parent) -> QWidget* {
                return new SettingsTabView(model, scheduler, parent);
            },
            [](QWidget* tab) { static_cast<SettingsTabView*>(tab)->appear(); },
        });
        window.setTranslucencyProbe([] { return true; });
        window.setContent(view);
    }

    ManualTime time { QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()) };
    NoIdle idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store;
    MemoryBreakLogStore breakLog;
    // `breakLog` is declared before `breaks` so it exists when the counter is built from it.
    BreakCounter breaks { time, time, breakLog };
    ReminderScheduler scheduler { time, time, idle, activities };
    PopoverWindow window;
    SettingsPopoverView* view = nullptr;
};

QString describe(const QWidget* widget, const QString& text)
{
    // Gives the widget's class, its text and its size, for example: QLabel "Pause" (80 × 24).
    return QStringLiteral("%1 \"%2\" (%3 × %4)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(widget->width())
        .arg(widget->height());
}

/// The text a widget shows, for the widgets that show one.
QString shownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    // Any other widget gives an empty text, and `problems` skips it.
    return QString();
}

/// What does not fit: one line per text cut off or overlapping another.
QStringList problems(QWidget* root)
{
    QStringList found;
    QList<QWidget*> texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // `isVisibleTo` checks visibility flags, not clipping, so rows scrolled out of the
        // settings area are still checked.
        if (!widget->isVisibleTo(root) || shownText(widget).isEmpty())
            continue;
        texts.append(widget);
        const QString text = shownText(widget);
        const QFontMetrics metrics(widget->font());
        // Beyond the window's sides nothing is seen (the settings scroll
        // up and down only).
        const QRect inRoot(widget->mapTo(root, QPoint()), widget->size());
        if (inRoot.left() < 0 || inRoot.right() >= root->width())
            found << QStringLiteral("outside the window: ") + describe(widget, text);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const QRect space = label->contentsRect();
            // A wrapped label needs the height it asks for at its current width; an unwrapped one
            // needs its text's line height and, below, its full width.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : metrics.boundingRect(QRect(), 0, text).height();
            if ((!label->wordWrap() && metrics.horizontalAdvance(text) > space.width())
                || needed > label->height())
                found << QStringLiteral("cut off: ") + describe(widget, text);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (metrics.horizontalAdvance(text) > button->width()
                || button->sizeHint().width() > button->width())
                found << QStringLiteral("cut off: ") + describe(widget, text);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = combo->style()->subControlRect(
                QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            // Every item is checked, not only the current one, since any of them can be chosen and
            // shown in the edit field.
            for (int i = 0; i < combo->count(); ++i) {
                if (metrics.horizontalAdvance(combo->itemText(i)) > field.width())
                    found << QStringLiteral("cut off: ") + describe(widget, combo->itemText(i));
            }
        }
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            QWidget* a = texts.at(i);
            QWidget* b = texts.at(j);
            // A child always lies inside its parent, so pairs where one contains the other are not
            // counted as overlaps.
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra(a->mapTo(root, QPoint()), a->size());
            const QRect rb(b->mapTo(root, QPoint()), b->size());
            // Each pair of text widgets is compared once, both in root coordinates.
            if (ra.intersects(rb))
                found << QStringLiteral("overlap: ") + describe(a, shownText(a)) + QStringLiteral(" and ")
                        + describe(b, shownText(b));
        }
    }
    return found;
}

/// With TARRIO_SCREENSHOT_DIR set, leaves a picture of `widget` there to
/// look at.
void keepPicture(QWidget* widget, const QString& what)
{
    const QString folder = qEnvironmentVariable("TARRIO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(
        QDir(folder).filePath(QStringLiteral("%1-%2-%3x.png")
                                  .arg(what, QString::fromUtf8(QTest::currentDataTag()))
                                  .arg(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")))));
}

} // namespace

class TestTextFits : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QFETCH(QString, language);
        // An empty language installs no translator, so the untranslated texts (the rows named
        // Chinese) show.
        if (!language.isEmpty()) {
            m_translator = std::make_unique<QTranslator>();
            QVERIFY(m_translator->load(QStringLiteral(":/i18n/tarrio_") + language));
            QCoreApplication::installTranslator(m_translator.get());
        }
    }

    void cleanup()
    {
        // The translator is removed from the application before it is deleted, so no deleted
        // translator stays installed.
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }

    void popover_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("backgroundMode");
        // For each language: one dashboard row and three settings rows, one per background mode,
        // eight rows in all.
        for (const QString& language : { QString(), QStringLiteral("en") }) {
            const QString name = language.isEmpty() ? QStringLiteral("Chinese") : QStringLiteral("English");
            QTest::addRow("%s dashboard", qPrintable(name))
                << language << false << QStringLiteral("systemDefault");
            for (const QString& mode : { QStringLiteral("systemDefault"), QStringLiteral("systemFixed"),
                     QStringLiteral("customImage") })
                QTest::addRow("%s settings, %s", qPrintable(name), qPrintable(mode))
                    << language << true << mode;
        }
    }

    void popover()
    {
        QFETCH(bool, settings);
        QFETCH(QString, backgroundMode);
        Popover popover(backgroundMode);
        // A running reminder gives the dashboard its countdown text to check.
        popover.scheduler.startReminder(25);
        popover.window.openAt(QPoint(960, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&popover.window));
        popover.view->selectTab(settings ? PopoverTab::Settings : PopoverTab::Dashboard);
        // Processing events lets the chosen tab lay itself out before sizes are measured.
        QCoreApplication::processEvents();
        QCOMPARE(popover.window.size(), QSize(360, 560));
        // The settings rows must find at least one button in the settings tab.
        QVERIFY(!settings || popover.view->settingsTab()->findChild<QAbstractButton*>());
        keepPicture(&popover.window, QStringLiteral("popover"));
        if (settings) {
            // The whole form, beyond what its scroll area shows.
            const auto* scroll = popover.view->settingsTab()->findChild<QScrollArea*>();
            if (scroll && scroll->widget())
                keepPicture(scroll->widget(), QStringLiteral("form"));
        }
        const QStringList found = problems(&popover.window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void overlay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << QString();
        QTest::newRow("English") << QStringLiteral("en");
    }

    void overlay()
    {
        MemorySettingsStore store;
        ManualTime time;
        // A view on a fresh model with the default settings, at a full-screen 1920 × 1080.
        MainReminderView view(std::make_shared<ReminderViewModel>(store, time), BackgroundProvider());
        view.resize(1920, 1080);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        keepPicture(&view, QStringLiteral("overlay"));
        const QStringList found = problems(&view);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

private:
    std::unique_ptr<QTranslator> m_translator;
};

QTEST_MAIN(TestTextFits)
#include "tst_textfits.moc"
