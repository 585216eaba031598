// Shows the break overlay full-screen on the primary screen with the default
// settings: the desktop's current wallpaper (or the system's default one),
// blurred, behind the default messages and break countdown. It quits when the
// countdown ends or the skip button is pressed.

#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"

#include <QApplication>
#include <QScreen>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarrio"));
    MemorySettingsStore settings;
    auto model = std::make_shared<ReminderViewModel>(settings, QtTimerSource::instance());
    model->setOnRequestDismiss([] { QCoreApplication::quit(); });
    model->triggerReminder();

    auto* view = new MainReminderView(model, BackgroundLoader::provider());
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    QScreen* screen = QGuiApplication::primaryScreen();
    view->setScreen(screen);
    view->setGeometry(screen->geometry());
    view->show();
    view->activateWindow();

    const int status = QApplication::exec();
    delete view;
    return status;
}
