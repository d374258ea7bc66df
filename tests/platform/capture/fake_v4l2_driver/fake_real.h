// The C library's own functions behind the ones the fake camera takes over.
#pragma once

#include <dlfcn.h>

// The next definition of a symbol after this library's, resolved once per call site.
#define FAKE_REAL(name)                                                                   \
  ([]() {                                                                                 \
    static const auto function = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_NEXT, #name)); \
    return function;                                                                      \
  }())
