#include "FontWarmUp.h"

#include <system_error>

#if defined(__unix__) && !defined(__APPLE__)
#include <dlfcn.h>
#define KV_FONT_WARM_UP 1
#endif

namespace {

#ifdef KV_FONT_WARM_UP
// Loads the default configuration and font list, as Qt's font database
// does on its first look-up. The library is only taken when it is already
// in the process (Qt's GUI library links it): a Qt that does without it
// is not made to load it. The library makes its default configuration once
// (an atomic swap) and is safe to call from several threads.
void LoadFontConfiguration() {
  void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  using InitFunction = int (*)();
  if (auto init = reinterpret_cast<InitFunction>(dlsym(library, "FcInit"))) init();
  dlclose(library);
}
#endif

}  // namespace

TFontWarmUp::TFontWarmUp() {
#ifdef KV_FONT_WARM_UP
  try {
    worker_ = std::thread(LoadFontConfiguration);
  } catch (const std::system_error&) {
    // Qt loads it when it needs it.
  }
#endif
}

TFontWarmUp::~TFontWarmUp() {
  Wait();
}

void TFontWarmUp::Wait() {
  if (worker_.joinable()) worker_.join();
}
