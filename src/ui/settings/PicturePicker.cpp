#include "ui/settings/PicturePicker.h"

#include "engine/Console.h"
#include "ui/backgrounds/BackgroundAssets.h"
#include "ui/files/FileChooser.h"
#include "ui/settings/PictureCheck.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <memory>

namespace {

// The check and the copy read the picked file, which may be large or on a
// slow disk; they run here, one at a time, never on the GUI thread nor on
// Qt's global pool, which Qt's own large paintings use.
Q_GLOBAL_STATIC(QThreadPool, copyThread)

} // namespace

void PicturePicker::fileDialog(QWidget* parent, std::function<void(const QString&)> done)
{
    // Not native, so the dialog is a Qt window the popover counts as its own
    // and stays open for; not modal, so the form stays usable meanwhile.
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(tr("图片 (%1)").arg(PictureCheck::nameFilters().join(QLatin1Char(' '))));
    dialog->setWindowModality(Qt::NonModal);
    FileChooser::show(dialog, std::move(done));
}

PicturePicker::PicturePicker(QWidget* form)
    : QObject(form)
    , m_form(form)
    , m_chooser(&PicturePicker::fileDialog)
{ }

void PicturePicker::setChooser(Chooser chooser)
{
    m_chooser = std::move(chooser);
}

void PicturePicker::pick()
{
    if (!m_chooser)
        return;
    QPointer<PicturePicker> self(this);
    m_chooser(m_form, [self](const QString& path) {
        if (self)
            self->choose(path);
    });
}

bool PicturePicker::formShown() const
{
    return m_form->isVisible();
}

void PicturePicker::choose(const QString& path)
{
    if (path.isEmpty())
        return; // cancelled
    if (!formShown()) {
        // The popover closed under the chooser.
        emit settled();
        return;
    }
    const QSize target = PictureCheck::screenTarget();
    QPointer<PicturePicker> self(this);
    copyThread()->start([self, path, target] {
        Outcome outcome;
        if (const std::optional<PictureCheck::Problem> problem = PictureCheck::problem(path, target)) {
            outcome.problem = problem->original;
            outcome.problemShown = problem->shown;
        } else if (const std::optional<QString> name = BackgroundAssets::saveImage(path))
            outcome.storedName = *name;
        // Always through the event loop, never inside choose(): whether the
        // form still shows is decided when the answer is handled.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                const bool taken = self && self->formShown();
                if (taken)
                    self->finish(outcome);
                else if (!outcome.storedName.isEmpty())
                    BackgroundAssets::removeImage(outcome.storedName); // nobody will take it any more
                if (self)
                    emit self->settled();
            },
            Qt::QueuedConnection);
    });
}

void PicturePicker::finish(const Outcome& outcome)
{
    if (!outcome.problem.isEmpty()) {
        Console::line(QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ") + outcome.problem);
        emit refused(outcome.problemShown);
    } else if (!outcome.storedName.isEmpty()) {
        emit accepted(outcome.storedName);
    }
}
