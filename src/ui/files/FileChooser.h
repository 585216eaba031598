#pragma once

#include <QString>

#include <functional>

class QFileDialog;

/// Shows a file dialog the caller has set up (mode, filter, modality) and
/// reports its outcome once: the chosen file, or an empty string when the
/// dialog closes without one. The dialog deletes itself when it closes.
namespace FileChooser {

void show(QFileDialog* dialog, std::function<void(const QString&)> done);

} // namespace FileChooser
