#pragma once

#include <QString>

class QWidget;

namespace plankora::test {

// Writes a PNG of the widget as it is drawn now into screenshots/ of the
// build folder (screenshots/server/ in a run on the server engine), so that
// a person can look at every screen a test drove.
// Returns the file's path.
QString saveScreenshot(QWidget& widget, const QString& name);

}  // namespace plankora::test
