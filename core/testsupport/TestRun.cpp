#include "TestRun.h"

#include "TempFolder.h"
#include "TestInstallation.h"
#include "TestServer.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace plankora::test {

namespace {

// A run on the server engine without a server: every case is skipped, or
// fails where the server is required.
class NeedsTestServer : public ::testing::Environment {
public:
    void SetUp() override {
        if (dealerOnServer())
            PLANKORA_NEED_TEST_SERVER();
    }
};

}  // namespace

void prepareTestRun() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    isolateFromHome();
    ::testing::AddGlobalTestEnvironment(new NeedsTestServer);  // owned by GoogleTest
}

}  // namespace plankora::test
