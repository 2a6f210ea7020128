#pragma once

namespace plankora::test {

// What every test program does before its first case: pins the locale,
// keeps the real configuration and home out of reach, and has the
// statements sent to dealer databases written down for the server's check.
void prepareTestRun();

}  // namespace plankora::test
