#include "Screenshot.h"

#include "TestInstallation.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace plankora::test {

QString saveScreenshot(QWidget& widget, const QString& name) {
    const QString path = outputFolder(QStringLiteral(PLANKORA_SCREENSHOT_DIR)) + name + QStringLiteral(".png");
    widget.grab().save(path, "PNG");
    return path;
}

}  // namespace plankora::test
