#include <cstdio>

// The main window is not built yet: say so instead of pretending to run.
int main() {
  std::puts("Talmora: the main window is not available in this build yet.");
  return 0;
}
