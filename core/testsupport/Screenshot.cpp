#include "Screenshot.h"

#include "TestInstallation.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace plankora::test {

QString saveScreenshot(QWidget& widget, const QString& name) {
    // The second run of a suite, on the server, keeps its own: the same
    // screens, written apart from the first run's.
    const QDir folder(QStringLiteral(PLANKORA_SCREENSHOT_DIR) + (dealerOnServer() ? QStringLiteral("/server") : QString()));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    widget.grab().save(path, "PNG");
    return path;
}

}  // namespace plankora::test
