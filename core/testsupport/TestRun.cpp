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
    // Tests read and write dates and numbers in one locale, whatever the
    // machine's. The help's screenshots are taken in the machine's own
    // (PLANKORA_TEST_LOCALE=system), so they show dates as the program shows
    // them there.
    if (qgetenv("PLANKORA_TEST_LOCALE") != "system")
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The statements sent to dealer databases, by this process and the
    // programs it starts, for the check that a server takes every one.
    if (qEnvironmentVariableIsEmpty("PLANKORA_STATEMENT_LOG"))
        qputenv("PLANKORA_STATEMENT_LOG", PLANKORA_STATEMENT_LOG_DIR);
    isolateFromHome();
    ::testing::AddGlobalTestEnvironment(new NeedsTestServer);  // owned by GoogleTest
}

}  // namespace plankora::test
