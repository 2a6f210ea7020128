#include "TestRun.h"

#include "TempFolder.h"

#include <QLocale>

namespace plankora::test {

void prepareTestRun() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    isolateFromHome();
}

}  // namespace plankora::test
