#include "ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "Cp1252.h"
#include "HistoryEntry.h"
#include "NumberFormat.h"
#include "PlatformErrors.h"

std::string BuildExportText(const std::vector<std::string>& entries, const TVarArray& Vars,
                            char decimalSeparator) {
  const std::string crlf = "\r\n";
  std::string text = "EXPRESSIONS (HISTORY)" + crlf + crlf;
  text += "Count\t" + std::to_string(entries.size()) + crlf;
  for (const auto& entry : entries)
    text += EntryExpression(entry) + "\t" + EntryResult(entry) + crlf;
  text += crlf + crlf + "VARIABLES" + crlf + crlf;
  text += "Count\t" + std::to_string(Vars.size()) + crlf;
  for (const auto& var : Vars)
    text += var.VarName + "\t" + FormatNumber(var.VarValue, decimalSeparator) + crlf;
  return text;
}

namespace {

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The mode a newly created file would get: an existing target keeps its own.
mode_t TargetMode(const std::string& fileName) {
  struct stat st;
  if (stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void ExportToFile(const std::string& fileName, const std::vector<std::string>& entries,
                  const TVarArray& Vars, char decimalSeparator) {
  if (fileName.empty()) throw EFCreateError(fileName);
  const std::string content = EncodeFileText(BuildExportText(entries, Vars, decimalSeparator));

  // A link is written through, as opening the file would, not replaced by a file.
  std::string target = fileName;
  struct stat st;
  if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(fileName, ec);
    if (!ec) target = real.string();
  }

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string tempName = folder + ".kvcalc-export-XXXXXX";
  const int fd = mkstemp(tempName.data());
  if (fd < 0) throw EFCreateError(fileName);

  bool ok = fchmod(fd, TargetMode(target)) == 0 && WriteAll(fd, content);
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tempName.c_str());
    throw EFCreateError(fileName);
  }
}
