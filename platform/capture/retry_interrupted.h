// System calls that a signal may interrupt before they did anything.
#pragma once

#include <cerrno>

// call() again while it fails with EINTR.
template <class Call>
int retry_interrupted(Call call) {
  int result;
  do result = call();
  while (result == -1 && errno == EINTR);
  return result;
}
