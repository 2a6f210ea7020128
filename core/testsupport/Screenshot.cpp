/*
 * Grabs a widget into a pixmap, then shares one path-building and PNG-writing routine with
 * ready-made pictures.
 */
#include "Screenshot.h"

#include "TestInstallation.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace plankora::test {

QString saveScreenshot(QWidget& widget, const QString& name) { return saveScreenshot(widget.grab(), name); }

QString saveScreenshot(const QPixmap& picture, const QString& name) {
    // The name is appended directly, so the folder must end in a separator.
    const QString path = outputFolder(QStringLiteral(PLANKORA_SCREENSHOT_DIR)) + name + QStringLiteral(".png");
    picture.save(path, "PNG");
    return path;
}

}  // namespace plankora::test
