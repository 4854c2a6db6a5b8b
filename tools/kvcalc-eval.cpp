// kvcalc-eval: the calculator on the command line. Each argument, or else
// each line of standard input, is handled as the window's calculate action
// handles that edit text, in one session; one output line per input.
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Calculator.h"
#include "DateTimeFormat.h"
#include "ImportFile.h"
#include "Parser10Routines.h"

namespace {

// "A, B and C" from the names, broken into lines after the first that
// continue at the usage's second column.
std::string NameList(const std::vector<std::string>& names, size_t firstLineUsed) {
  constexpr size_t kWidth = 80, kIndent = 22;
  std::string out;
  size_t column = firstLineUsed;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string word = names[i];
    if (i + 2 < names.size()) word += ",";
    if (i + 2 == names.size()) word += " and";
    if (i > 0 && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(kIndent, ' ');
      column = kIndent;
    } else if (i > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

// The function names come from the engine's table, so that the text names
// every function the options switch.
std::string Usage() {
  std::vector<std::string> extended, take, give;
  for (const p10::FunctionEntry& f : p10::Functions) {
    if (f.Extended()) extended.push_back(f.TwoArguments() ? f.pattern : f.name);
    if (f.flags & p10::kTakesAngle) take.push_back(f.name);
    if (f.flags & p10::kGivesAngle) give.push_back(f.name);
  }
  const std::string extendedLead = "         --extended   also the functions ";
  const std::string degreesLead = "         --degrees    angles in degrees: ";
  const std::string indent(22, ' ');
  return "Usage: kvcalc-eval [EXPRESSION|$COMMAND]...\n"
         "Calculates each argument, or each line of standard input when there is none,\n"
         "and prints one result line for each (empty lines are skipped). Variables and\n"
         "the random generator carry over from line to line.\n"
         "The decimal separator and the date and time formats follow LC_ALL,\n"
         "LC_NUMERIC / LC_TIME, LANG.\n"
         "Exit status: 0 all fine, 1 some line gave an error, 2 usage error.\n"
         "Options: --help       show this text\n"
         "         --version    show the version\n"
         "         --file FILE  calculate each line of FILE first ($close is refused);\n"
         "                      its commands run as typed, $export and $save writing\n"
         "                      files and $clearvar, $clearallvars removing variables,\n"
         "                      so give it only scripts you trust; an export file of\n"
         "                      the calculator (text, CSV or HTML) gives back its\n"
         "                      history and variables instead\n" +
         extendedLead + NameList(extended, extendedLead.size()) + "\n" + degreesLead +
         NameList(take, degreesLead.size()) + " take them,\n" + indent +
         NameList(give, indent.size()) + " give them\n";
}

// The terminal session as the calculator's host: there is no window, so
// $title, $minimize and $save do nothing; $close ends the session. The
// history is the calculator's own.
class TerminalHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void Minimize() override {}
  void Close() override { closed = true; }
  bool closed = false;
};

// What a locale name says about numbers, dates and times, for machines
// that lack the locale: the installed locale's own formats come first.
struct TRegionalRow {
  const char* locale;  // "lang_TERRITORY" or "lang"
  char decimalSeparator;
  const char* shortDate;
  const char* longTime;
};

// Most specific rows first.
const TRegionalRow kRegionalRows[] = {
    {"de_CH", '.', "dd.MM.yy", "HH:mm:ss"},     {"de_LI", '.', "dd.MM.yy", "HH:mm:ss"},
    {"it_CH", '.', "dd.MM.yy", "HH:mm:ss"},     {"es_MX", '.', "dd/MM/yy", "H:mm:ss"},
    {"es_US", '.', "M/d/yy", "h:mm:ss AP"},     {"en_GB", '.', "dd/MM/yyyy", "HH:mm:ss"},
    {"en_IE", '.', "dd/MM/yyyy", "HH:mm:ss"},   {"en_AU", '.', "d/M/yy", "h:mm:ss AP"},
    {"en_NZ", '.', "d/MM/yy", "h:mm:ss AP"},    {"en_IN", '.', "dd/MM/yy", "h:mm:ss AP"},
    {"en_CA", '.', "yyyy-MM-dd", "h:mm:ss AP"}, {"en_ZA", ',', "yyyy/MM/dd", "HH:mm:ss"},
    {"pt_BR", ',', "dd/MM/yyyy", "HH:mm:ss"},   {"fr_CA", ',', "yyyy-MM-dd", "HH:mm:ss"},
    {"de", ',', "dd.MM.yy", "HH:mm:ss"},        {"en", '.', "M/d/yy", "h:mm:ss AP"},
    {"fr", ',', "dd/MM/yyyy", "HH:mm:ss"},      {"it", ',', "dd/MM/yy", "HH:mm:ss"},
    {"es", ',', "d/M/yy", "H:mm:ss"},           {"nl", ',', "dd-MM-yyyy", "HH:mm:ss"},
    {"pt", ',', "dd/MM/yy", "HH:mm:ss"},        {"ru", ',', "dd.MM.yyyy", "HH:mm:ss"},
    {"pl", ',', "dd.MM.yyyy", "HH:mm:ss"},      {"cs", ',', "dd.MM.yy", "H:mm:ss"},
    {"sk", ',', "d. M. yyyy", "H:mm:ss"},       {"da", ',', "dd.MM.yyyy", "HH.mm.ss"},
    {"fi", ',', "d.M.yyyy", "H.mm.ss"},         {"nb", ',', "dd.MM.yyyy", "HH:mm:ss"},
    {"nn", ',', "dd.MM.yyyy", "HH:mm:ss"},      {"no", ',', "dd.MM.yyyy", "HH:mm:ss"},
    {"sv", ',', "yyyy-MM-dd", "HH:mm:ss"},      {"tr", ',', "d.MM.yyyy", "HH:mm:ss"},
    {"el", ',', "d/M/yy", "h:mm:ss AP"},        {"hu", ',', "yyyy. MM. dd.", "H:mm:ss"},
    {"ro", ',', "dd.MM.yyyy", "HH:mm:ss"},      {"sl", ',', "d. MM. yy", "HH:mm:ss"},
    {"hr", ',', "dd. MM. yyyy.", "HH:mm:ss"},   {"bg", ',', "d.MM.yy", "H:mm:ss"},
    {"uk", ',', "dd.MM.yy", "HH:mm:ss"},        {"be", ',', "d.MM.yy", "HH:mm:ss"},
    {"et", ',', "dd.MM.yy", "HH:mm:ss"},        {"lv", ',', "dd.MM.yy", "HH:mm:ss"},
    {"lt", ',', "yyyy-MM-dd", "HH:mm:ss"},      {"is", ',', "d.M.yyyy", "HH:mm:ss"},
    {"ca", ',', "d/M/yy", "H:mm:ss"},           {"gl", ',', "dd/MM/yy", "HH:mm:ss"},
    {"eu", ',', "yy/M/d", "HH:mm:ss"},          {"id", ',', "dd/MM/yy", "HH.mm.ss"},
    {"vi", ',', "dd/MM/yyyy", "HH:mm:ss"},      {"sr", ',', "d.M.yy.", "HH:mm:ss"},
    {"ja", '.', "yyyy/MM/dd", "H:mm:ss"},       {"zh", '.', "yyyy/M/d", "HH:mm:ss"},
    {"ko", '.', "yy. M. d.", "AP h:mm:ss"},     {"he", '.', "d.M.yyyy", "H:mm:ss"},
    {"C", '.', "yyyy-MM-dd", "HH:mm:ss"},       {"POSIX", '.', "yyyy-MM-dd", "HH:mm:ss"},
};

// The locale name that decides a category: LC_ALL, then the category, then LANG.
std::string LocaleName(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "C";
}

// "de_DE.UTF-8@euro" is found as "de_DE", then as "de".
const TRegionalRow* FindRegionalRow(const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  const std::string language = base.substr(0, base.find('_'));
  for (const std::string& key : {base, language})
    for (const auto& row : kRegionalRows)
      if (key == row.locale) return &row;
  return nullptr;
}

// For a language the table lacks, the installed locale's own separator, if any.
char InstalledDecimalSeparator(const std::string& name) {
  char separator = '.';
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix && (radix[0] == ',' || radix[0] == '.') && radix[1] == 0) separator = radix[0];
    freelocale(loc);
  }
  return separator;
}

TRegionalSettings RegionalFromEnvironment() {
  TRegionalSettings regional;
  const std::string numeric = LocaleName("LC_NUMERIC");
  if (const TRegionalRow* row = FindRegionalRow(numeric))
    regional.DecimalSeparator = row->decimalSeparator;
  else
    regional.DecimalSeparator = InstalledDecimalSeparator(numeric);
  const std::string time = LocaleName("LC_TIME");
  if (const std::optional<TDateTimePatterns> own = LocaleDateTimePatterns(time)) {
    regional.ShortDateFormat = own->ShortDate;
    regional.LongTimeFormat = own->LongTime;
  } else if (const TRegionalRow* row = FindRegionalRow(time)) {
    regional.ShortDateFormat = row->shortDate;
    regional.LongTimeFormat = row->longTime;
  }
  return regional;
}

class Session {
 public:
  Session(bool extended, bool degrees) : calculator_(host_) {
    calculator_.SetExtendedFunctions(extended);
    calculator_.SetAngleInDegrees(degrees);
    calculator_.Regional = RegionalFromEnvironment();
  }

  // Handles one input line; false once the session is closed.
  bool Handle(const std::string& line) {
    try {
      const auto parts = calculator_.Calculate(line);
      if (!parts) return true;
      calculator_.History.InsertTop(MakeEntry(*parts));
      Print(parts->Result);
      failed_ = failed_ || parts->IsError;
    } catch (const std::exception& e) {
      // Where the window shows its error box and adds no entry.
      Print(std::string("ERROR: ") + e.what());
      failed_ = true;
    }
    return !host_.closed;
  }

  // A file's lines as if typed, or an export file's history and variables
  // into the session; one output line per calculated line, the problems of
  // an export file on standard error. False when the file cannot be read.
  bool ImportFile(const std::string& fileName) {
    try {
      const TImportSource source = ReadImportFile(fileName, calculator_.MessageTable);
      const TImportResult result = ApplyImport(source, calculator_, TImportMode::Add,
                                               [](const TImportLine& line) { Print(line.Output); });
      // A text file's lines have had their output lines.
      if (source.IsExportFile)
        for (const std::string& message : result.Messages)
          std::cerr << "kvcalc-eval: " << message << '\n';
      failed_ = failed_ || result.HasErrors();
      return true;
    } catch (const std::exception& e) {
      std::cerr << "kvcalc-eval: " << e.what() << '\n';
      failed_ = true;
      return false;
    }
  }

  int ExitStatus() const { return failed_ ? 1 : 0; }

 private:
  static void Print(std::string text) {
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';  // one line per input, whatever a message holds
    std::cout << text << '\n' << std::flush;
  }

  TerminalHost host_;
  TCalculator calculator_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> inputs;
  std::vector<std::string> files;
  bool options = true;
  bool extended = false, degrees = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only "--" opens an option: "-X" is the negation of the variable X.
    if (options && arg.starts_with("--")) {
      if (arg == "--") {
        options = false;
      } else if (arg == "--extended") {
        extended = true;
      } else if (arg == "--degrees") {
        degrees = true;
      } else if (arg == "--help") {
        std::cout << Usage();
        return 0;
      } else if (arg == "--version") {
        std::cout << "kvcalc-eval " KV_VERSION "\n";
        return 0;
      } else if (arg == "--file") {
        if (i + 1 == argc) {
          std::cerr << "kvcalc-eval: --file needs a file name\n" << Usage();
          return 2;
        }
        files.push_back(argv[++i]);
      } else if (arg.starts_with("--file=")) {
        files.push_back(arg.substr(7));
      } else {
        std::cerr << "kvcalc-eval: unknown option " << arg << "\n" << Usage();
        return 2;
      }
      continue;
    }
    inputs.push_back(arg);
  }

  Session session(extended, degrees);
  for (const auto& file : files)
    if (!session.ImportFile(file)) return 1;
  if (!files.empty() || !inputs.empty()) {
    for (const auto& input : inputs)
      if (!session.Handle(input)) break;
    return session.ExitStatus();
  }

  const bool interactive = isatty(STDIN_FILENO);
  std::string line;
  while (true) {
    if (interactive) std::cerr << "> " << std::flush;
    if (!std::getline(std::cin, line)) {
      if (interactive) std::cerr << '\n';  // leave the terminal on a fresh line
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!session.Handle(line)) break;
  }
  return session.ExitStatus();
}
