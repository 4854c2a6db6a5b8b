// Reads arbitrary bytes as a pasted clipboard text, and as a single entry
// to cap. Failures are findings: a crash, a sanitizer report, an entry over
// the edit line's length or holding a line break, a cap that changes a
// capped entry again, clipboard text of the entries that does not read back
// as the same entries, or a paste that adds other than the parsed entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ClipboardEntries.h"
#include "History.h"

namespace {

size_t Characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string capped = CapEntryLength(text);
  if (Characters(capped) > MaxEntryLength || CapEntryLength(capped) != capped) std::abort();

  // Ours when the marker leads; the same text with the marker in front is.
  for (const std::string& pasted : {text, std::string(ClipboardMarker) + "\r\n" + text}) {
    const std::optional<std::vector<std::string>> entries = ParseClipboardText(pasted);
    if (!entries) continue;
    for (const std::string& entry : *entries)
      if (Characters(entry) > MaxEntryLength || entry.find_first_of("\r\n") != std::string::npos)
        std::abort();
    if (ParseClipboardText(BuildClipboardText(*entries)) != entries) std::abort();
    (void)BuildClipboardHtml(*entries);

    THistory history;
    history.InsertTop("old");
    if (!history.Paste(pasted, 1)) std::abort();
    if (history.Count() != entries->size() + 1 || history[0] != "old") std::abort();
    for (size_t i = 0; i < entries->size(); ++i)
      if (history[i + 1] != (*entries)[i]) std::abort();
  }
  return 0;
}
