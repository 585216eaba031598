// Shows the break overlay full-screen on the primary screen with the default
// settings, counting down the default break; it quits when the countdown
// ends or the skip button is pressed.

#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QScreen>

#include <memory>

namespace {

/// The first picture found among Debian's desktop themes, decoded at about
/// the screen's size, scaled to fill and cut to it. No blur: this stands in
/// for the real wallpaper pipeline, which replaces this function.
QImage firstDesktopBasePicture(const BackgroundRequest&, QSize pixelSize, qreal)
{
    const QDir base(QStringLiteral("/usr/share/desktop-base"));
    for (const QString& theme : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir images(base.filePath(theme + QStringLiteral("/wallpaper/contents/images")));
        for (const QString& name : images.entryList(QDir::Files, QDir::Name)) {
            QImageReader reader(images.filePath(name));
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(pixelSize, Qt::KeepAspectRatioByExpanding));
            const QImage image = reader.read();
            if (image.isNull())
                continue;
            const QImage filled
                = image.scaled(pixelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            return filled.copy((filled.width() - pixelSize.width()) / 2,
                (filled.height() - pixelSize.height()) / 2, pixelSize.width(), pixelSize.height());
        }
    }
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MemorySettingsStore settings;
    auto model = std::make_shared<ReminderViewModel>(settings, QtTimerSource::instance());
    model->setOnRequestDismiss([] { QCoreApplication::quit(); });
    model->triggerReminder();

    BackgroundProvider provider = firstDesktopBasePicture;
    auto* view = new MainReminderView(model, provider);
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
