// Unpacks arbitrary bytes as a language package into a fresh folder per run.
// Errors of the package's own making are expected answers; a crash, a
// sanitizer report, a leak, a file anywhere but directly in the target
// folder, or a file there that the list does not name (a half-written or
// temporary one) is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "LngPackArchive.h"

namespace fs = std::filesystem;

namespace {

// The archive lives in root; the target sits two levels down, so that a name
// climbing out of it still lands inside root, where the check below sees it.
std::string root;

void RemoveRoot() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when there is such a folder: a disk makes each run many times slower.
  std::error_code ec;
  const fs::path base =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "fuzz-archive-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  root = pattern;
  std::atexit(RemoveRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = root + "/in.klp";
  const std::string target = root + "/a/b/out";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  fs::create_directories(target);

  std::vector<std::string> list;
  try {
    ExtractLngPack(list, archive, target);
  } catch (const Exception&) {
  }

  const std::string prefix = target + "/";
  std::set<std::string> listed;
  for (const std::string& path : list) {
    if (path.compare(0, prefix.size(), prefix) != 0) std::abort();
    if (path.find('/', prefix.size()) != std::string::npos) std::abort();
    listed.insert(path);
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    if (path == archive || path == root + "/a" || path == root + "/a/b" || path == target) continue;
    if (!entry.is_regular_file() || !listed.count(path)) std::abort();
  }
  fs::remove_all(root + "/a");
  return 0;
}
