#include "core/testsupport/TestRun.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// The offscreen platform's one screen: the size PLANKORA_TEST_SCREEN asks for
// ("1024x768", as ctest sets it for the suites run on small screens), else
// one on which the main window, maximised inside the two pixels of frame the
// platform draws on each side, is 1280 by 860: the size the forms' tests and
// the help's pictures are drawn at. The platform reads the file as the
// application starts.
QByteArray offscreenPlatform(QTemporaryFile& config) {
    QSize size(1284, 864);
    const auto asked = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$"))
                           .match(QString::fromLocal8Bit(qgetenv("PLANKORA_TEST_SCREEN")));
    if (asked.hasMatch())
        size = QSize(asked.captured(1).toInt(), asked.captured(2).toInt());
    const QJsonObject screen{{"name", "Test Screen"}, {"x", 0}, {"y", 0}, {"width", size.width()}, {"height", size.height()}};
    if (!config.open() || config.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson()) < 0 ||
        !config.flush())
        return QByteArrayLiteral("offscreen");
    return QByteArrayLiteral("offscreen:configfile=") + config.fileName().toLocal8Bit();
}

}  // namespace

int main(int argc, char** argv) {
    plankora::test::prepareTestRun();
    QTemporaryFile screenConfig;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() || platform == "offscreen" ? offscreenPlatform(screenConfig) : platform);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
