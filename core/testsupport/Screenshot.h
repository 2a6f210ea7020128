#pragma once

#include <QString>

class QPixmap;
class QWidget;

namespace plankora::test {

// Writes a PNG of the widget as it is drawn now into screenshots/ of the
// build folder (screenshots/server/ in a run on the server engine), so that
// a person can look at every screen a test drove.
// Returns the file's path.
QString saveScreenshot(QWidget& widget, const QString& name);
// The same for a picture taken otherwise, e.g. what a window's surface
// holds (QScreen::grabWindow) while the program is busy.
QString saveScreenshot(const QPixmap& picture, const QString& name);

}  // namespace plankora::test
