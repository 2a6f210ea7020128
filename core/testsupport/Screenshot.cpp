#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace plankora::test {

QString saveScreenshot(QWidget& widget, const QString& name) {
    const QDir folder(QStringLiteral(PLANKORA_SCREENSHOT_DIR));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    widget.grab().save(path, "PNG");
    return path;
}

}  // namespace plankora::test
