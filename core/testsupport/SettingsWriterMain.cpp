// A second program for tests that writes settings as another run of
// Plankora does, so that several write one file at the same moment:
//   settings_writer ini|keys FILE NAME TIMES GATE
// waits until the file GATE exists (all writers start at once), then
// writes NAME TIMES times, its value "NAME-i" the ith time: in an INI file
// the key NAME of [TEST], in a key store the value NAME of the key
// Software\Plankora. Ends with 0 when every write was done; else writes why
// to standard error and ends with 1.

#include "core/config/IniFile.h"
#include "core/config/KeyStore.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: settings_writer ini|keys FILE NAME TIMES GATE\n");
        return 1;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    const int times = QString::fromLocal8Bit(argv[4]).toInt();
    const QString gate = QString::fromLocal8Bit(argv[5]);
    while (!QFileInfo::exists(gate))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    try {
        for (int i = 1; i <= times; ++i) {
            const QString value = QStringLiteral("%1-%2").arg(name).arg(i);
            if (kind == QLatin1String("ini"))
                plankora::IniFile(file).write(QStringLiteral("TEST"), name, value);
            else
                plankora::KeyStore(file).setValue(QStringLiteral("Software\\Plankora"), name, plankora::KeyValue::text(value));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
