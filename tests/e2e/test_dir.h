// The program's working directory for one end-to-end test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/e2e/app_session.h"

// Removed afterwards unless the test failed, when its files and the program's standard error
// are kept for a look.
struct TestDir {
  std::string path;
  TestDir() {
    char pattern[] = "/tmp/talmora-e2e-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TestDir() {
    if (::testing::Test::HasFailure())
      std::fprintf(stderr, "kept %s; the program's standard error:\n%s\n", path.c_str(),
                   shell("cat " + path + "/talmora.err").c_str());
    else
      shell("rm -rf " + path);
  }
};
