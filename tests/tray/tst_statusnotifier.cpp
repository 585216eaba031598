// The tray item on a private session bus, seen through a real watcher
// (status-notifier-watcher) and a small host (sni_test_host.py).

#include "SniTestHost.h"

#include "platform/sni/StatusNotifierItem.h"
#include "ui/tray/PopoverWindow.h"
#include "ui/tray/TrayIcon.h"
#include "ui/tray/TrayLabel.h"
#include "ui/tray/TrayLabelPainter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

namespace {
const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

// Asks the session bus whether any process owns the watcher's name; the start and stop helpers
// poll this.
bool watcherOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherName);
}

// Formats a colour as "#FF" followed by its RGB hex in upper case: a colour whose name() is
// "#007aff" gives "#FF007AFF". This is the text that the host's pixmap "sample" fields are
// compared against.
QString colourText(const QColor& colour)
{
    return QStringLiteral("#FF") + colour.name(QColor::HexRgb).mid(1).toUpper();
}
} // namespace

class TestStatusNotifier : public QObject {
    Q_OBJECT

private:
    // Discards the watcher's stdout and passes its stderr through. It fails if the process has not
    // started within 5 s, then waits up to 10 s for the watcher's name to appear on the bus.
    bool startWatcher()
    {
        m_watcher.setProgram(QStringLiteral("/usr/bin/status-notifier-watcher"));
        m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_watcher.setStandardOutputFile(QProcess::nullDevice());
        m_watcher.start();
        if (!m_watcher.waitForStarted(5000))
            return false;
        return QTest::qWaitFor(watcherOnBus, 10000);
    }
    // Waits up to 5 s for the process to exit, but only the name leaving the bus within 10 s
    // decides the result.
    bool stopWatcher()
    {
        m_watcher.terminate();
        m_watcher.waitForFinished(5000);
        return QTest::qWaitFor([] { return !watcherOnBus(); }, 10000);
    }
    // The item's own bus name, which every host request below addresses.
    QString service() const { return m_icon->statusNotifierItem()->serviceName(); }
    // Sends "props <service>" to the host and returns the "props" object of its reply, keyed by
    // property name.
    QJsonObject props()
    {
        return m_host->request(QStringLiteral("props ") + service(), QStringLiteral("props"))
            .value(QStringLiteral("props"))
            .toObject();
    }
    // The names the watcher lists as registered items, as the host reports them; a reply without
    // "items" gives an empty list.
    QStringList registeredItems()
    {
        QStringList items;
        const QJsonArray list = m_host->request(QStringLiteral("items"), QStringLiteral("items"))
                                    .value(QStringLiteral("items"))
                                    .toArray();
        for (const QJsonValue& value : list)
            items.append(value.toString());
        return items;
    }

    // The watcher child process, which reregistersWhenWatcherRestarts stops and starts again.
    QProcess m_watcher;
    std::unique_ptr<SniTestHost> m_host;
    // Created in fallsBackWithoutHost and reused by every later slot, so the slots depend on
    // running in declaration order and on the state each one leaves behind.
    std::unique_ptr<TrayIcon> m_icon;
    // Holds a raw pointer to m_icon, which is why cleanupTestCase resets it before the icon.
    std::unique_ptr<TrayLabelPainter> m_painter;
    std::unique_ptr<PopoverWindow> m_popover;

private slots:
    // Needs a private session bus. The watcher starts first, and the host registers itself as a
    // host only when fallsBackWithoutHost's successor sends "register-host".
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        QVERIFY(startWatcher());
        m_host = std::make_unique<SniTestHost>();
        QVERIFY(m_host->start());
    }

    // QtDBus leaves out, with only a warning, every member whose types it
    // cannot marshal: hosts would then find it missing.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^Skipped method"))); }

    // Resets in dependency order: the painter before the icon it points to, then the host. The
    // watcher is stopped only if it is still running.
    void cleanupTestCase()
    {
        m_popover.reset();
        m_painter.reset();
        m_icon.reset();
        m_host.reset();
        if (m_watcher.state() != QProcess::NotRunning)
            stopWatcher();
    }

    // No host yet (the watcher registers none): the XEmbed icon is used, but
    // the item is on the bus and registered, so a later host finds it.
    void fallsBackWithoutHost()
    {
        // The icon is first shown here, while the watcher is up but no host has registered yet.
        m_icon = std::make_unique<TrayIcon>();
        m_painter = std::make_unique<TrayLabelPainter>(m_icon.get());
        m_popover = std::make_unique<PopoverWindow>();
        // Each activation toggles the popover, anchored by resolveAnchor from the click point and
        // the icon's geometry.
        connect(m_icon.get(), &TrayIcon::activated, m_popover.get(), [this](const QPoint& position) {
            m_popover->toggle(PopoverWindow::resolveAnchor(position, m_icon->geometry()));
        });
        // The spy is attached before show() so that a registration made during show is still
        // counted.
        QSignalSpy registered(m_icon->statusNotifierItem(), &StatusNotifierItem::registeredWithWatcher);

        m_icon->show();

        // With no host the XEmbed backend is chosen, even though the item itself is published.
        QCOMPARE(m_icon->backend(), TrayIcon::Backend::SystemTray);
        QVERIFY(!m_icon->statusNotifierItem()->isHostRegistered());
        // The name embeds the process id: pid 4321 gives a name beginning
        // "org.kde.StatusNotifierItem-4321-".
        QVERIFY(service().startsWith(
            QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())));
        // Registration with the watcher completes asynchronously, hence the retrying compare.
        QTRY_COMPARE(registered.count(), 1);
        QVERIFY(registeredItems().join(u' ').contains(service()));

        // The XEmbed icon has no label: the drop and the tool tip carry it.
        QSystemTrayIcon* fallback = m_icon->systemTrayIcon();
        QVERIFY(fallback);
        QVERIFY(!fallback->icon().isNull());
        // 1500 s left, running, not idle, not muted: 1500 / 60 = 25 minutes and 0 seconds, so the
        // text is "25:00" and the drop is blue.
        m_painter->update(1500, false, false, false);
        QCOMPARE(fallback->toolTip(), QStringLiteral("Tarrio\n25:00"));
        // On the 16×16 image, (8, 10) is (side / 2, side × 65 / 100), inside the drop's body that
        // tst_traylabel checks, so it carries the tint.
        QCOMPARE(fallback->icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 10), TrayLabel::blue());
        m_painter->update(1500, true, false, false);
        QCOMPARE(fallback->toolTip(), QStringLiteral("Tarrio\n已暂停"));
        QCOMPARE(fallback->icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 10), TrayLabel::grey());
    }

    void hostAppearingLaterTakesOver()
    {
        QSignalSpy changed(m_icon.get(), &TrayIcon::backendChanged);
        // Only now does the host register with the watcher; the reply's "event" confirms it.
        QCOMPARE(m_host->request(QStringLiteral("register-host"), QStringLiteral("host-registered"))
                     .value(QStringLiteral("event"))
                     .toString(),
            QStringLiteral("host-registered"));
        // The switch follows the watcher's host announcement asynchronously, and backendChanged
        // fires exactly once.
        QTRY_COMPARE(m_icon->backend(), TrayIcon::Backend::StatusNotifier);
        QCOMPARE(changed.count(), 1);
        // After the switch the fallback icon is gone, not merely hidden.
        QCOMPARE(m_icon->systemTrayIcon(), nullptr);
        QVERIFY(m_icon->statusNotifierItem()->isHostRegistered());
        // Under the StatusNotifier backend the icon reports no geometry of its own.
        QVERIFY(m_icon->geometry().isEmpty());
    }

    void publishesItemProperties()
    {
        // Sets a running state so that every pixmap sample below is blue.
        m_painter->update(1500, false, false, false);
        const QJsonObject p = props();
        QCOMPARE(p.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
        QCOMPARE(p.value(QStringLiteral("Id")).toString(), QStringLiteral("tarrio"));
        QCOMPARE(p.value(QStringLiteral("Title")).toString(), QStringLiteral("Tarrio"));
        QCOMPARE(p.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(p.value(QStringLiteral("IconName")).toString(), QString());
        QCOMPARE(p.value(QStringLiteral("ItemIsMenu")).toBool(), false);
        QCOMPARE(p.value(QStringLiteral("Menu")).toString(), QStringLiteral("/MenuBar"));
        // The guide is fixed and is also the second argument of each XAyatanaNewLabel signal
        // checked later.
        QCOMPARE(p.value(QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral("000:00"));

        // Square drops at the usual panel sizes, ARGB32: 4 bytes a pixel.
        QList<int> sides;
        // Each entry must be square with side × side × 4 bytes, e.g. 22 gives 1936. Extra sizes
        // are allowed, but 16, 22 and 32 must all appear.
        for (const QJsonValue& value : p.value(QStringLiteral("IconPixmap")).toArray()) {
            const QJsonObject pixmap = value.toObject();
            const int side = pixmap.value(QStringLiteral("width")).toInt();
            QCOMPARE(pixmap.value(QStringLiteral("height")).toInt(), side);
            QCOMPARE(pixmap.value(QStringLiteral("bytes")).toInt(), side * side * 4);
            QCOMPARE(pixmap.value(QStringLiteral("sample")).toString(), colourText(TrayLabel::blue()));
            sides.append(side);
        }
        QVERIFY(sides.contains(16) && sides.contains(22) && sides.contains(32));

        // Hosts that introspect must see every custom-typed member.
        const QString xml
            = m_host
                  ->request(
                      QStringLiteral("introspect %1 %2").arg(service(), StatusNotifierItem::objectPath()),
                      QStringLiteral("introspect"))
                  .value(QStringLiteral("xml"))
                  .toString();
        QVERIFY(xml.contains(QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">")));
        // These signatures appear only if QtDBus marshalled the custom types; init turns the
        // warning it gives for skipped members into a failure.
        QVERIFY(xml.contains(QStringLiteral("name=\"IconPixmap\" type=\"a(iiay)\"")));
        QVERIFY(xml.contains(QStringLiteral("name=\"ToolTip\" type=\"(sa(iiay)ss)\"")));
        QVERIFY(xml.contains(QStringLiteral("<signal name=\"XAyatanaNewLabel\">")));
        const QString menuXml
            = m_host
                  ->request(
                      QStringLiteral("introspect %1 %2").arg(service(), StatusNotifierItem::menuObjectPath()),
                      QStringLiteral("introspect"))
                  .value(QStringLiteral("xml"))
                  .toString();
        // The menu object at its own path must expose the dbusmenu members a host calls, with
        // GetLayout returning (id, properties, children).
        QVERIFY(menuXml.contains(QStringLiteral("<method name=\"GetLayout\">")));
        QVERIFY(menuXml.contains(QStringLiteral("type=\"(ia{sv}av)\" direction=\"out\"")));
        QVERIFY(menuXml.contains(QStringLiteral("<method name=\"EventGroup\">")));
        QVERIFY(menuXml.contains(QStringLiteral("<signal name=\"ItemsPropertiesUpdated\">")));
    }

    void labelFollowsCountdownState_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grey");

        // The label rules themselves are tst_traylabel's; here one label of
        // each colour crosses the bus.
        QTest::newRow("running") << 1500 << false << false << false << "25:00" << false;
        // A paused row keeps the paused text regardless of the seconds left, and the drop turns
        // grey.
        QTest::newRow("paused") << 900 << true << false << false << "已暂停" << true;
    }

    // What a host shows after one delivery: label, tool tip and drop colour,
    // announced with one signal each for what changed.
    void labelFollowsCountdownState()
    {
        QFETCH(int, remaining);
        QFETCH(bool, paused);
        QFETCH(bool, idle);
        QFETCH(bool, muted);
        QFETCH(QString, text);
        QFETCH(bool, grey);

        // Resets to a state that no row matches, so each row's delivery changes the label and tool
        // tip. The host is synced before clearing, so signals from this reset are not counted.
        m_painter->update(1, false, false, false); // "00:01" in blue, shown by no row
        QVERIFY(m_host->sync(service()));
        m_host->clearSignals();

        // update() returns true only when it redrew.
        QVERIFY(m_painter->update(remaining, paused, idle, muted));
        QVERIFY(m_host->sync(service()));

        const QJsonObject p = props();
        QCOMPARE(p.value(QStringLiteral("XAyatanaLabel")).toString(), text);
        const QJsonObject toolTip = p.value(QStringLiteral("ToolTip")).toObject();
        QCOMPARE(toolTip.value(QStringLiteral("title")).toString(), QStringLiteral("Tarrio"));
        QCOMPARE(toolTip.value(QStringLiteral("text")).toString(), text);
        // Every pixmap size must sample the row's colour.
        const QString expectedColour = colourText(grey ? TrayLabel::grey() : TrayLabel::blue());
        for (const QJsonValue& pixmap : p.value(QStringLiteral("IconPixmap")).toArray())
            QCOMPARE(pixmap.toObject().value(QStringLiteral("sample")).toString(), expectedColour);

        const QList<QJsonObject> labels = m_host->itemSignals(QStringLiteral("XAyatanaNewLabel"));
        // Exactly one label signal, carrying the text and the fixed guide.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].value(QStringLiteral("args")).toArray(),
            (QJsonArray { text, QStringLiteral("000:00") }));
        QCOMPARE(m_host->itemSignals(QStringLiteral("NewToolTip")).size(), 1);
        // The icon only changes with the colour.
        QCOMPARE(m_host->itemSignals(QStringLiteral("NewIcon")).size(), grey ? 1 : 0);
    }

    void redrawCacheSkipsUnchangedDeliveries()
    {
        m_painter->update(1500, false, false, false);
        QVERIFY(m_host->sync(service()));
        m_host->clearSignals();
        // Baseline for the redraw counter; later deliveries are measured against it.
        const int redraws = m_painter->redrawCount();

        // The tick re-delivers the same state, and so does a burst of
        // assignments that changes nothing the label shows.
        QVERIFY(!m_painter->update(1500, false, false, false));
        QVERIFY(!m_painter->update(1500, false, false, false));
        QVERIFY(m_host->sync(service()));
        QCOMPARE(m_painter->redrawCount(), redraws);
        QVERIFY(m_host->itemSignals().isEmpty());

        // Paused with 30 s left and paused with 20 s left show the same text.
        QVERIFY(m_painter->update(30, true, false, false));
        // 20 s paused shows the same text as 30 s paused, so nothing is redrawn: the count rises
        // by one, from the 30 s delivery alone.
        QVERIFY(!m_painter->update(20, true, false, false));
        QCOMPARE(m_painter->redrawCount(), redraws + 1);

        // The same text with a new paused flag is redrawn: entering the idle
        // pause may announce the idle flag before the paused one, and the
        // drop turns grey with the second delivery.
        QVERIFY(m_painter->update(30, false, true, false));
        QVERIFY(m_host->sync(service()));
        m_host->clearSignals();
        // The text is unchanged and only the paused flag flips, so only the colour changes: one
        // NewIcon, no label or tool tip signal.
        QVERIFY(m_painter->update(30, true, true, false));
        QVERIFY(m_host->sync(service()));
        QCOMPARE(m_painter->lastTimeString(), QStringLiteral("闲置暂停中"));
        QCOMPARE(m_painter->lastPausedState(), true);
        QCOMPARE(m_host->itemSignals(QStringLiteral("NewIcon")).size(), 1);
        QCOMPARE(m_host->itemSignals(QStringLiteral("XAyatanaNewLabel")).size(), 0);
        QCOMPARE(m_host->itemSignals(QStringLiteral("NewToolTip")).size(), 0);
    }

    // GNOME's extension opens the menu on a single click: its first entry
    // must open the popover.
    void menuEntryOpensPopover()
    {
        const QJsonObject menu = m_host->request(
            QStringLiteral("menu %1 %2").arg(service(), StatusNotifierItem::menuObjectPath()),
            QStringLiteral("menu"));
        QCOMPARE(menu.value(QStringLiteral("version")).toInt(), 3);
        // The root must present its children as a submenu, or hosts show no entries.
        QCOMPARE(menu.value(QStringLiteral("root"))
                     .toObject()
                     .value(QStringLiteral("children-display"))
                     .toString(),
            QStringLiteral("submenu"));
        const QJsonArray entries = menu.value(QStringLiteral("entries")).toArray();
        QVERIFY(!entries.isEmpty());
        // The first entry is the one a single-click host opens, so its label is pinned.
        const QJsonObject first = entries.first().toObject();
        QCOMPARE(first.value(QStringLiteral("props")).toObject().value(QStringLiteral("label")).toString(),
            QStringLiteral("打开 Tarrio"));

        QSignalSpy activated(m_icon.get(), &TrayIcon::activated);
        m_host->request(QStringLiteral("click %1 %2 %3")
                            .arg(service(), StatusNotifierItem::menuObjectPath())
                            .arg(first.value(QStringLiteral("id")).toInt()),
            QStringLiteral("clicked"));
        QTRY_COMPARE(activated.count(), 1);
        // A menu click carries no position, so activated sends a null QPoint and the popover still
        // opens.
        QCOMPARE(activated.first().first().toPoint(), QPoint());
        QVERIFY(m_popover->isOpen());
        m_popover->closePopover();
        QVERIFY(!m_popover->isOpen());

        // The batched form; an unknown id comes back as an error.
        const QJsonObject group = m_host->request(QStringLiteral("clickgroup %1 %2 %3 99")
                                                      .arg(service(), StatusNotifierItem::menuObjectPath())
                                                      .arg(first.value(QStringLiteral("id")).toInt()),
            QStringLiteral("clickedgroup"));
        QCOMPARE(group.value(QStringLiteral("idErrors")).toArray(), QJsonArray { 99 });
        QCOMPARE(group.value(QStringLiteral("aboutToShowErrors")).toArray(), QJsonArray { 99 });
        QCOMPARE(group.value(QStringLiteral("updatesNeeded")).toArray(), QJsonArray());
        QCOMPARE(activated.count(), 2);
        QVERIFY(m_popover->isOpen());
        m_popover->closePopover();
    }

    void activateTogglesPopoverAtClick()
    {
        const QPoint click(400, 20);
        QSignalSpy activated(m_icon.get(), &TrayIcon::activated);
        m_host->request(QStringLiteral("activate %1 %2 %3").arg(service()).arg(click.x()).arg(click.y()),
            QStringLiteral("activated"));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toPoint(), click);
        QVERIFY(m_popover->isOpen());

        // The popover is 360×560 and placed by PopoverWindow::placement. It must span the click
        // horizontally and start below it by at most 10 px: for y = 20, its top is between 21 and
        // 30.
        const QRect available = QGuiApplication::screenAt(click)->availableGeometry();
        const QRect frame = m_popover->geometry();
        QCOMPARE(frame.size(), QSize(360, 560));
        QCOMPARE(frame.topLeft(), PopoverWindow::placement(click, frame.size(), available));
        QVERIFY(frame.left() <= click.x() && click.x() <= frame.right());
        QVERIFY(frame.top() > click.y() && frame.top() - click.y() <= 10);

        // A second activation at the same point toggles the popover closed.
        m_host->request(QStringLiteral("activate %1 %2 %3").arg(service()).arg(click.x()).arg(click.y()),
            QStringLiteral("activated"));
        QCOMPARE(activated.count(), 2);
        QVERIFY(!m_popover->isOpen());
    }

    // A panel or shell restart takes the watcher away and brings a new one,
    // which owns its name a moment before it serves its object: the item is
    // registered again after each restart, however many come in a row.
    void reregistersWhenWatcherRestarts()
    {
        StatusNotifierItem* item = m_icon->statusNotifierItem();
        QVERIFY(item->isRegistered());
        // Five stop/start cycles in a row. Each round uses a fresh spy, so exactly one
        // registration is expected per restart.
        for (int restart = 1; restart <= 5; ++restart) {
            QVERIFY(stopWatcher());
            // Losing the watcher also drops the host flag, since hosts are known through that
            // watcher.
            QTRY_VERIFY(!item->isRegistered());
            QVERIFY(!item->isHostRegistered());

            QSignalSpy registered(item, &StatusNotifierItem::registeredWithWatcher);
            QVERIFY(startWatcher());
            QTRY_COMPARE_WITH_TIMEOUT(registered.count(), 1, 10000);
            // The message names the restart that failed.
            QVERIFY2(item->isRegistered(), qPrintable(QString::number(restart)));
            QVERIFY(registeredItems().join(u' ').contains(service()));
        }
        // A panel restart does not bring the XEmbed icon back.
        QCOMPARE(m_icon->backend(), TrayIcon::Backend::StatusNotifier);
    }
};

// QTEST_MAIN gives this test a full GUI application object, which the tray icon and popover
// windows need.
QTEST_MAIN(TestStatusNotifier)
#include "tst_statusnotifier.moc"
