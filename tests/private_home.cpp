// Every test program gets a home folder of its own, made before main and removed at exit.
// CTest runs each test in a process of its own, so each test has its own: what the toolkit
// keeps there (~/.fltk) neither comes from the machine's user nor passes to another test.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct PrivateHome {
  std::string path;
  PrivateHome() {
    char pattern[] = "/tmp/talmora-home-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path = pattern;
    setenv("HOME", pattern, 1);
  }
  ~PrivateHome() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

PrivateHome g_private_home;

}  // namespace
