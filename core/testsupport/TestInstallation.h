#pragma once

#include "TempFolder.h"

#include <QString>

namespace plankora::test {

// A throw-away installation: Program/ with the built TEXT.STM and
// FACTORY.STM, User/ with empty user defaults, Database/ with a new dealer
// database, and Plankora.INI naming them in a configuration folder of its
// own (PLANKORA_CONFIG_DIR points there while the object lives).
class TestInstallation {
public:
    TestInstallation();
    ~TestInstallation();

    QString root() const { return dir_.path(); }
    QString program() const { return dir_.file("Program/"); }
    QString user() const { return dir_.file("User/"); }
    QString database() const { return dir_.file("Database/"); }
    QString iniPath() const;

private:
    TempFolder dir_;
    QByteArray previousConfig_;
};

}  // namespace plankora::test
