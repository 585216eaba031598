/*
 * Reports the outcome of a caller-configured QFileDialog to `done` exactly once: fileSelected sets
 * a shared flag and passes the file, and finished passes an empty string only if no file came
 * first.
 */
#include "ui/files/FileChooser.h"

#include <QFileDialog>

#include <memory>

void FileChooser::show(QFileDialog* dialog, std::function<void(const QString&)> done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected comes before finished; finished alone means no file.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, finished](const QString& file) {
        *finished = true;
        done(file);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, finished](int) {
        if (!*finished) {
            *finished = true;
            done(QString());
        }
    });
    dialog->show();
}
