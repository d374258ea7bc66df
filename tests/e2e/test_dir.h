// The program's working directory for one end-to-end test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <string>

#include "tests/e2e/app_session.h"

// Removed afterwards unless the test failed (also by an exception that is still on its way
// to the test's failure record), when its files are kept for a look.
struct TestDir {
  std::string path;
  TestDir() {
    char pattern[] = "/tmp/talmora-e2e-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TestDir() {
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0)
      std::fprintf(stderr, "kept %s\n", path.c_str());
    else
      shell("rm -rf '" + path + "'");
  }
};
