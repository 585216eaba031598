/*
 * Feeds a ToplevelStates tracker the per-window events of a foreign-toplevel protocol, written as
 * short text steps, and checks whether it reports another program's active full-screen window. The
 * cases show the rules the tracker keeps. An app id or state told for a window takes effect only
 * at that window's done. Windows carrying this program's id never count, only the active window's
 * full-screen flag matters, and a closed window is forgotten.
 */
#include "platform/wayland/ToplevelStates.h"

#include <QTest>

namespace {

// Given to the tracker as this program's id; windows with this app id are left out of the answer.
const QString ownId = QStringLiteral("io.github.tarrio.Tarrio");

/// One step told to the tracker: "app W ID", "state W [a][f]", "done W",
/// "closed W", where W is a window number.
void apply(ToplevelStates& states, const QString& step)
{
    // Every step needs a verb and a window number, since at(1) is read without a check. value(2)
    // gives an empty string when the third word is missing, so "state 2" sets neither active nor
    // full screen.
    const QStringList words = step.split(u' ');
    const ToplevelStates::Id window = words.at(1).toULongLong();
    if (words.at(0) == u"app")
        states.setAppId(window, words.value(2));
    else if (words.at(0) == u"state")
        states.setState(window, words.value(2).contains(u'a'), words.value(2).contains(u'f'));
    else if (words.at(0) == u"done")
        states.done(window);
    else if (words.at(0) == u"closed")
        states.closed(window);
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

} // namespace

/// Which window is active and full screen, from the per-window events of a
/// foreign-toplevel protocol.
class TestToplevelStates : public QObject {
    Q_OBJECT

private slots:
    void answersForTheActiveWindow_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("expected");

        QTest::newRow("nothing known") << QStringList {} << false;
        QTest::newRow("active and full screen")
            << QStringList { "app 1 org.freedesktop.weston.wayland-terminal", "state 1 af", "done 1" }
            << true;
        QTest::newRow("full screen, not active")
            << QStringList { "app 1 term", "state 1 f", "done 1" } << false;
        QTest::newRow("active, not full screen")
            << QStringList { "app 1 term", "state 1 a", "done 1" } << false;
        // Without a done the told state stays pending, so no window is active yet.
        QTest::newRow("not applied before done") << QStringList { "app 1 term", "state 1 af" } << false;
        QTest::newRow("this program's own window")
            << QStringList { "app 1 " + ownId, "state 1 af", "done 1" } << false;
        // An app id told after the state in the same group still excludes the window, because both
        // are applied together at done.
        QTest::newRow("own id told later, in the same group")
            << QStringList { "state 1 af", "app 1 " + ownId, "done 1" } << false;
        // A window that never got an app id is treated as another program's.
        QTest::newRow("no app id at all") << QStringList { "state 1 af", "done 1" } << true;
        QTest::newRow("left full screen")
            << QStringList { "app 1 term", "state 1 af", "done 1", "state 1 a", "done 1" } << false;
        // The state applied at the earlier done holds until the next done for that window.
        QTest::newRow("leaving full screen not yet applied")
            << QStringList { "app 1 term", "state 1 af", "done 1", "state 1 a" } << true;
        QTest::newRow("focus moved to another window") << QStringList { "app 1 term", "state 1 af", "done 1",
            "app 2 editor", "state 2 a", "done 2", "state 1 f", "done 1" }
                                                       << false;
        QTest::newRow("focus moved back") << QStringList { "app 1 term", "state 1 f", "done 1",
            "app 2 editor", "state 2 a", "done 2", "state 2", "done 2", "state 1 af", "done 1" }
                                          << true;
        QTest::newRow("the full-screen window closed")
            << QStringList { "app 1 term", "state 1 af", "done 1", "closed 1" } << false;
        QTest::newRow("another window closed")
            << QStringList { "app 1 term", "state 1 af", "done 1", "app 2 x", "done 2", "closed 2" } << true;
        // Window 1 stays full screen but is no longer active, and the active window is this
        // program's own, so neither one counts.
        QTest::newRow("own window active over another's full screen")
            << QStringList { "app 1 term", "state 1 f", "done 1", "app 2 " + ownId, "state 2 af", "done 2" }
            << false;
        QTest::newRow("a new window's events do not disturb the others")
            << QStringList { "app 1 term", "state 1 af", "done 1", "app 2 x", "state 2" } << true;
    }
    void answersForTheActiveWindow()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, expected);
        ToplevelStates states(ownId);
        for (const QString& step : steps)
            apply(states, step);
        QCOMPARE(states.isOtherFullscreenActive(), expected);
    }
};

QTEST_GUILESS_MAIN(TestToplevelStates)
#include "tst_toplevelstates.moc"
