// Plays arbitrary bytes as a splash picture: as an EMF when they begin like
// one, else as a WMF. A null image with its reason is an expected answer; a
// crash, a sanitizer report, an image beyond the size limit, an answer that
// is neither a picture nor a reason, or a picture that spent more than the
// drawing budget is a finding. libFuzzer's -timeout catches a hang.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MetafileDecoder.h"

namespace {

QGuiApplication* app = nullptr;

}  // namespace

// The font library keeps what it matched in caches it never frees; those
// are its own, not the player's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Fonts and painting need an application, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  app = new QGuiApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kEmfStart[] = {1, 0, 0, 0};
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const bool emf = size >= 4 && std::memcmp(data, kEmfStart, 4) == 0;
  std::string why;
  double cost = -1;
  const QImage image = emf ? RenderEmf(bytes, why, &cost) : RenderWmf(bytes, why, &cost);
  if (image.isNull() == why.empty()) std::abort();
  if (!(cost >= 0)) std::abort();
  if (!image.isNull()) {
    if (image.width() > kMaxMetafileSide || image.height() > kMaxMetafileSide) std::abort();
    if (cost > kMaxMetafileCost) std::abort();
  }
  return 0;
}
