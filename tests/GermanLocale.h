// A German locale for tests, on any machine: the installed de_DE.UTF-8, or
// else one built with localedef (Debian package "locales") into a folder of
// the test and found through LOCPATH. Unavailable when neither works.
#pragma once

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

// The suppression, also for programs a test starts under LOCPATH. Without
// llvm-symbolizer the frame is named by its exported alias argz_add_sep, with
// it __argz_add_sep; the pattern matches within either name.
inline constexpr const char* kLocPathLeak = "leak:argz_add_sep\n";

// glibc's newlocale keeps a copy of the LOCPATH list it never frees; that is
// no leak of ours. The hook is read by LeakSanitizer where it runs (this
// header is included by one file of a test program).
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return kLocPathLeak;
}

class GermanLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  GermanLocale() {
    if (Loads(nullptr)) {
      available_ = true;
      return;
    }
    const std::string target = folder_ / kName;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1 </dev/null";
    // localedef ends with 1 after mere warnings; whether the locale loads decides.
    if (std::system(command.c_str()) == -1) return;
    // glibc also looks for the normalised codeset name.
    (void)symlink(kName, (folder_ / "de_DE.utf8").c_str());
    if (Loads(folder_.path().c_str())) {
      available_ = true;
      locPath_ = folder_.path();
    }
  }

  bool Available() const { return available_; }
  // The LOCPATH to set, empty for the system's own locales.
  const std::string& LocPath() const { return locPath_; }

 private:
  static bool Loads(const char* locPath) {
    const char* old = std::getenv("LOCPATH");
    const std::string saved = old ? old : "";
    locPath ? setenv("LOCPATH", locPath, 1) : unsetenv("LOCPATH");
    const locale_t locale = newlocale(LC_TIME_MASK, kName, locale_t(0));
    old ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
    if (!locale) return false;
    freelocale(locale);
    return true;
  }

  TempFolder folder_;
  std::string locPath_;
  bool available_ = false;
};
