// The window-free steps of loading a language package: unpacking it, reading
// and checking its header.ini, and the texts the loader shows. The window
// side shows the warnings and the splash picture and applies the translation;
// it keeps an LngLoadPhase that these steps advance, so that after an error
// LngLoadErrorMessage names the step that failed.
#pragma once

#include <string>
#include <vector>

// The author information of a package header.
struct TLngPackInfo {
  std::string Generator;
  std::string AuthorName;
  std::string AuthorEmail;
  std::string AuthorWww;
};

// The steps of a load, in order.
enum class LngLoadPhase { Extract, HeaderMissing, Header, Splash, Translation };

// The text that names a step in the loader's error message.
std::string LngLoadPhaseText(LngLoadPhase phase);
// The loader's one error message: the package as passed and, on a second
// line after a lone carriage return, the step that failed.
std::string LngLoadErrorMessage(const std::string& fileName, LngLoadPhase phase);

inline constexpr int kMaxSplashTime = 5000;

// What the header says, checked.
struct TLngPackHeader {
  // The warning texts, in the order they are shown.
  std::vector<std::string> Warnings;
  TLngPackInfo Info;
  // The splash picture and the translation file, in the unpack folder.
  std::string SplashFile;
  int SplashTime = 1000;  // milliseconds, 0..kMaxSplashTime
  std::string LangFile;

  // Whether the splash picture is to be shown: allowed, a time of at least
  // 1 ms and a file at SplashFile.
  bool SplashDue(bool allowSplash) const;
};

// Whether the App[Exe] value of a header names the running executable: equal
// file names without regard to case, a trailing ".exe" on either side
// ignored, since the executable has no extension on Linux.
bool NamesExecutable(const std::string& appExe, const std::string& executablePath);

// Reads headerFile, whose package is unpacked in unpackFolder.
// ELngPackError when the file exists but cannot be read.
TLngPackHeader ReadLngPackHeader(const std::string& headerFile, const std::string& unpackFolder,
                                 const std::string& executablePath);

// The language a package names in its header ([Main] Language, such as
// "English"), read without unpacking it; empty when it names none or the
// file is no readable package.
std::string LngPackLanguage(const std::string& fileName);

// Unpacks the archive fileName into unpackFolder (the temporary folder) and
// reads the header.ini found there, also one an earlier package left. Sets
// phase to each step before it runs, so that on an error (raised as it
// comes) phase names the step that failed; on return it is Header.
TLngPackHeader OpenLngPack(const std::string& fileName, const std::string& unpackFolder,
                           const std::string& executablePath, LngLoadPhase& phase);
