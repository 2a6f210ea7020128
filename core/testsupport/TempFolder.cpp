#include "TempFolder.h"

#include <QDir>
#include <stdexcept>

namespace plankora::test {

TempFolder::TempFolder() {
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

void isolateFromHome() {
    static QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("PLANKORA_CONFIG_DIR", root + "/config/plankora");
    QDir().mkpath(home.path() + "/config/plankora");
}

QString stageFolder() {
    return QStringLiteral(PLANKORA_STAGE_DIR);
}

}  // namespace plankora::test
