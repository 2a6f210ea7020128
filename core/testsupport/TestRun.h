#pragma once

namespace plankora::test {

// What every test program does before its first case: pins the locale and
// keeps the real configuration and home out of reach.
void prepareTestRun();

}  // namespace plankora::test
