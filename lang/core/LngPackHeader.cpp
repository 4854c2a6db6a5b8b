/*
 * Carries out the window-free steps of loading a language package. OpenLngPack unpacks the archive
 * and checks that header.ini is there, then ReadLngPackHeader turns that file into warnings,
 * author info, splash settings and the translation file's path. Before each step, OpenLngPack
 * stores the step in the caller's phase, so a thrown error can be named by LngLoadErrorMessage.
 * LngPackLanguage reads only the header entry straight from the archive, without unpacking. Header
 * file names go through LngPackFilePath, so a name whose letter case differs from the file on disk
 * still finds it.
 */
#include "LngPackHeader.h"

#include <sys/stat.h>

#include <algorithm>

#include "Cp1252.h"
#include "IniFile.h"
#include "KVXUtils.h"
#include "LngPackArchive.h"
#include "WholeFile.h"

namespace {

// True only for a regular file; a folder or a missing path gives false, and stat follows a link to
// its target.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// IniFile reads a file it cannot open as an empty one; a header that exists
// but cannot be read is an error of the header step instead.
void RequireReadable(const std::string& path) {
  if (!OpensForReading(path))
    throw ELngPackError("Die Datei " + path + " kann nicht gelesen werden");
}

// Drops a trailing ".exe" in any letter case, so "Calc.EXE" becomes "Calc"; names shorter than
// four characters are returned unchanged.
std::string WithoutExe(std::string name) {
  if (name.size() >= 4 && SameText(std::string_view(name).substr(name.size() - 4), ".exe"))
    name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::string LngLoadPhaseText(LngLoadPhase phase) {
  switch (phase) {
    case LngLoadPhase::Extract:
      return "Konnte KLP-Datei nicht entpacken";
    case LngLoadPhase::HeaderMissing:
      return "header.ini nicht gefunden!";
    case LngLoadPhase::Header:
      return "Fehler beim Lesen der Header-Datei.";
    case LngLoadPhase::Splash:
      return "Fehler beim Anzeigen des Splash-Screen!";
    case LngLoadPhase::Translation:
      return "Fehler beim Laden der Sprache!";
  }
  // Reached only for a value outside the enum, giving an empty text.
  return {};
}

std::string LngLoadErrorMessage(const std::string& fileName, LngLoadPhase phase) {
  return "Fehler beim Laden des Sprachpackets \"" + fileName + "\":\r" + LngLoadPhaseText(phase);
}

bool TLngPackHeader::SplashDue(bool allowSplash) const {
  return allowSplash && SplashTime >= 1 && IsFile(SplashFile);
}

bool NamesExecutable(const std::string& appExe, const std::string& executablePath) {
  // The executable's name is the part after the last PathDelimiter, or the whole path without one;
  // "/usr/bin/calc" against App[Exe] "calc.exe" compares "calc" with "calc" and matches.
  const size_t slash = executablePath.find_last_of(PathDelimiter);
  const std::string exeName =
      slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
  return SameText(WithoutExe(appExe), WithoutExe(exeName));
}

TLngPackHeader ReadLngPackHeader(const std::string& headerFile, const std::string& unpackFolder,
                                 const std::string& executablePath) {
  RequireReadable(headerFile);
  const IniFile ini(headerFile);
  TLngPackHeader header;

  // The three checks are independent; their warnings keep this order.
  if (!SameText(ini.ReadString("Main", "FileType", ""), "kvlangres"))
    header.Warnings.push_back(
        "Die Header-Datei ist nicht vom benötigten Format. Dies könnte zu unerwünschten "
        "Ergebnissen führen.");
  if (ini.ReadInteger("Main", "Version", 0) != 1)
    header.Warnings.push_back(
        "Die Header-Datei ist von einer unbekannten Version. Dies könnte zu unerwünschten "
        "Ergebnissen führen.");
  // A header without App[Exe] reads as an empty name, which gives the warning for any non-empty
  // executable name.
  const std::string appExe = ini.ReadString("Main", "App[Exe]", "");
  if (!NamesExecutable(appExe, executablePath))
    header.Warnings.push_back("Dieses Sprachpacket ist eigentlich für das Programm \"" +
                              ini.ReadString("Main", "App[Pretty]", appExe) +
                              "\" bestimmt. Dies könnte zu unerwünschten Ergebnissen führen.");

  header.Info.Generator = ini.ReadString("Main", "Generator", "Unbekannt");
  header.Info.AuthorName = ini.ReadString("About", "Author[Name]", "Unbekannt");
  header.Info.AuthorEmail = ini.ReadString("About", "Author[Email]", "");
  header.Info.AuthorWww = ini.ReadString("About", "Author[www]", "");

  header.SplashFile =
      LngPackFilePath(unpackFolder, ini.ReadString("Files", "Splash", "splash.bmp"));
  // A SplashTime of 9000 becomes 5000 and -5 becomes 0; 0 means no splash, since SplashDue needs
  // at least 1.
  header.SplashTime = std::clamp(ini.ReadInteger("Files", "SplashTime", 1000), 0, kMaxSplashTime);
  header.LangFile =
      LngPackFilePath(unpackFolder, ini.ReadString("Files", "LangFile", "langfile.ini"));
  return header;
}

TLngPackHeader OpenLngPack(const std::string& fileName, const std::string& unpackFolder,
                           const std::string& executablePath, LngLoadPhase& phase) {
  phase = LngLoadPhase::Extract;
  const std::string folder = SetTrailingBackslash(unpackFolder, true);
  std::vector<std::string> unpacked;  // the files stay in the folder; the list is not needed
  ExtractLngPack(unpacked, fileName, folder);

  const std::string headerFile = LngPackFilePath(folder, "header.ini");
  if (!IsFile(headerFile)) {
    // The phase is set before the throw, so the message names the missing header rather than the
    // unpacking.
    phase = LngLoadPhase::HeaderMissing;
    throw ELngPackError("KLP-Fehler!");
  }
  phase = LngLoadPhase::Header;
  return ReadLngPackHeader(headerFile, folder, executablePath);
}

std::string LngPackLanguage(const std::string& fileName) {
  // A header is a few lines; a larger one is no header to read for a name.
  constexpr size_t kMaxHeaderBytes = 64 * 1024;
  const std::optional<std::string> bytes =
      ReadLngPackEntry(fileName, "header.ini", kMaxHeaderBytes);
  if (!bytes) return {};
  const IniFile ini(fileName, *bytes, false);
  std::string language = ini.ReadString("Main", "Language", "");
  // One line of a list: no control characters.
  for (char& c : language)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return language;
}
