// The catalog's tables: every function, constant and operator item makes a
// valid expression where the catalog puts it, every command item names a
// command the calculator knows, and the extended items need the extended set.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Calculator.h"
#include "Catalog.h"
#include "Parser10Routines.h"
#include "TestSupport.h"

namespace {

bool EndsWith(const std::string& s, char c) {
  return !s.empty() && s.back() == c;
}

// The edit text after picking the item into an empty line (an operator behind
// 8) and completing it as its caption shows: a function gets one argument, or
// two where the engine takes two.
std::string Completed(const TCatalogItem& item, const TParser& parser, bool isOperator) {
  std::string text = item.Insert;
  if (isOperator) return "8" + text + "2";
  if (!EndsWith(text, '(')) return text;
  const std::string name = text.substr(0, text.size() - 1);
  return text + (parser.TwoArgFunctions().Find(name) ? "2,8)" : "1)");
}

// Compiles the text as the calculate road does (comma rule, then the engine).
void ExpectCompiles(TCalculator& calc, const std::string& text) {
  const std::string prepared = PrepareExpression(text, calc.pParser.TwoArgFunctions());
  EXPECT_NO_THROW(calc.pParser.SetExpression(prepared)) << text << " as " << prepared;
}

// The catalog's names, captions and insert texts as the user sees them; the
// window's menu is checked against the tables, so this is where a changed
// caption shows.
struct Item {
  const char* name;
  const char* caption;  // nullptr: a separator
  const char* insert;
};

struct Submenu {
  const char* name;
  const char* caption;
  std::vector<Item> items;
};

const std::vector<Submenu> kFunctions = {
    {"miConsts",
     "Konstanten",
     {{"miCEuler", "e (Eulersche Zahl)", "EXP(1)"},
      {"miPI", "Pi", "PI"},
      {"N8", nullptr, nullptr},
      {"miCc", "c   Lichtgeschw (m/s)", "299792458"},
      {"miCe", "e   Elementarladung (C)", "1.6021892E-19"},
      {"miCE0", "E0   El. Feldkonst. (As/(V*m))", "8.85418782E-12"},
      {"miCF", "F   Faradaysche Konst. (C/mol)", "9.648544E4"},
      {"miCG", "g   Normalfallbeschl. (Grav., m/s²)", "9.80665"},
      {"miCgn", "gn   Grav.-Konstante (m³/(kg¹ s²))", "6.6726*10^(-11)"},
      {"miCk", "k   Boltzmann-Konst. (J/K)", "1.38062E-23"},
      // Our choice: about 6.022 × 10^23 per mole, so the exponent is positive.
      {"miCNA", "NA   Avogadrosche Konst. (1/mol)", "6.0220453E23"},
      {"miCpn", "pn   Normdruck (Pa)", "101325"},
      {"miCR", "R   allgem. Gaskonst. (J/(K*mol))", "8.31441"},
      {"miCT", "T   Tripelpkt. von H20 (K)", "273.16"},
      {"miCVm0", "Vm,0   Molvol. idealer Gase (dm³/mol)", "22.41383"}}},
    {"miOperators",
     "Operatoren",
     {{"miPlus", "+", "+"},
      {"miMinus", " -", "-"},
      {"miMultiply", "*", "*"},
      {"miDivide", "/", "/"},
      {"miPowerChar", "^", "^"},
      {"miDIV", "DIV", "DIV"},
      {"miMod", "MOD", "MOD"}}},
    {"miSQRect",
     "Potenzen/Wurzeln",
     {{"miIntpower", "INTPOWER(Basis,Exponent)", "INTPOWER("},
      {"miPower", "POWER(Basis,Exponent)", "POWER("},
      {"miSQR", "SQR(Basis)", "SQR("},
      {"miSqrt", "SQRT(Radiand)", "SQRT("}}},
    {"miAngle",
     "Winkelfunktionen",
     {{"miArctan", "ARCTAN(x)", "ARCTAN("},
      {"miCos", "COS(x)", "COS("},
      {"miCosh", "COSH(x)", "COSH("},
      {"miCotan", "COTAN(x)", "COTAN("},
      {"miSin", "SIN(x)", "SIN("},
      {"miSinh", "SINH(x)", "SINH("},
      {"miTan", "TAN(x)", "TAN("}}},
    {"miLogs",
     "Logarithmen",
     {{"miExp", "EXP(Exponent)", "EXP("},
      {"miLn", "LN(x)", "LN("},
      {"miLog10", "LOG10(x)", "LOG10("},
      {"miLog2", "LOG2(x)", "LOG2("},
      {"miLogN", "LOGN(Basis,x)", "LOGN("}}},
    {"miFloat",
     "Gleitkomma",
     {{"miAbs", "ABS(x)", "ABS("},
      {"miCeil", "CEIL(x)", "CEIL("},
      {"miFloor", "FLOOR(x)", "FLOOR("},
      {"miInt", "INT(x)", "INT("},
      {"miMax", "MAX(x,y)", "MAX("},
      {"miMin", "MIN(x,y)", "MIN("},
      {"miTrunc", "TRUNC(x)", "TRUNC("}}},
    {"miOthers",
     "Andere",
     {{"miHeav", "HEAV(x)", "HEAV("},
      {"miPH", "PH(x)", "PH("},
      {"miRandom", "RANDOM(Unbeachtetes Argument)", "RANDOM(0)"},
      {"miRnd", "RND(x)", "RND("},
      {"miSign", "SIGN(x)", "SIGN("},
      {"miZero", "ZERO(x)", "ZERO("}}},
};

const std::vector<Item> kCommands = {
    {"miCClearAllVars", "$ClearAllVars", "$ClearAllVars"},
    {"miCClearVar", "$ClearVar VAR", "$ClearVar "},
    {"miCClose", "$Close", "$Close"},
    {"miCDate", "$Date", "$Date"},
    {"miCDef", "$Def NAME VALUE", "$Def "},
    {"miCExport", "$Export FILENAME", "$Export "},
    {"miCMinimize", "$Minimize", "$Minimize"},
    {"miCSave", "$Save WHAT", "$Save "},
    {"miCTime", "$Time", "$Time"},
    {"miCTitle", "$Title TEXT", "$Title "},
};

std::vector<std::string> Rows(const std::vector<Item>& items) {
  std::vector<std::string> rows;
  for (const Item& item : items)
    rows.push_back(item.caption
                       ? std::string(item.name) + " | " + item.caption + " | " + item.insert
                       : std::string(item.name) + " -");
  return rows;
}

std::vector<std::string> Rows(const std::vector<TCatalogItem>& items) {
  std::vector<std::string> rows;
  for (const TCatalogItem& item : items)
    rows.push_back(item.IsSeparator()
                       ? std::string(item.Name) + " -"
                       : std::string(item.Name) + " | " + item.Caption + " | " + item.Insert);
  return rows;
}

TEST(Catalog, EverySubmenuAndItemHasItsNameCaptionAndInsertText) {
  EXPECT_STREQ(kCatalogFunctionsName, "miFuncs");
  EXPECT_STREQ(kCatalogFunctionsCaption, "Funktionen");
  const std::vector<TCatalogSubmenu>& submenus = CatalogFunctionSubmenus();
  ASSERT_EQ(submenus.size(), kFunctions.size());
  for (size_t i = 0; i < submenus.size(); ++i) {
    SCOPED_TRACE(kFunctions[i].name);
    EXPECT_STREQ(submenus[i].Name, kFunctions[i].name);
    EXPECT_STREQ(submenus[i].Caption, kFunctions[i].caption);
    EXPECT_EQ(Rows(submenus[i].Items), Rows(kFunctions[i].items));
  }
  EXPECT_STREQ(CatalogCommands().Name, "miCmds");
  EXPECT_STREQ(CatalogCommands().Caption, "Commands");
  EXPECT_EQ(Rows(CatalogCommands().Items), Rows(kCommands));
}

// The Avogadro constant: about 6.022 × 10^23 per mole.
TEST(Catalog, TheAvogadroConstantHasItsPositiveExponent) {
  NoHost host;
  TCalculator calc(host);
  std::string insert;
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus())
    for (const TCatalogItem& item : sub.Items)
      if (std::string(item.Name) == "miCNA") insert = item.Insert;
  ASSERT_FALSE(insert.empty());
  const auto parts = calc.Calculate(insert + "/1E23");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->Result, "6.0220453");
}

TEST(Catalog, ItemsHaveUniqueNamesAndTheirKind) {
  std::set<std::string> names = {kCatalogFunctionsName};
  auto add = [&](const char* name) { EXPECT_TRUE(names.insert(name).second) << name; };
  std::vector<const TCatalogSubmenu*> all;
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus()) all.push_back(&sub);
  all.push_back(&CatalogExtendedSubmenu());
  all.push_back(&CatalogCommands());
  for (const TCatalogSubmenu* sub : all) {
    SCOPED_TRACE(sub->Name);
    add(sub->Name);
    EXPECT_FALSE(sub->Items.empty());
    for (const TCatalogItem& item : sub->Items) {
      add(item.Name);
      EXPECT_EQ(item.IsSeparator(), item.Insert == nullptr) << item.Name;
      const bool command = sub == &CatalogCommands();
      if (!item.IsSeparator()) {
        EXPECT_EQ(item.Kind, command ? TCatalogKind::Command : TCatalogKind::Insert) << item.Name;
      }
    }
  }
  EXPECT_STREQ(CatalogExtendedSubmenu().Name, "miExtended");
  EXPECT_STREQ(CatalogExtendedSubmenu().Caption, "Erweitert");
}

TEST(Catalog, EveryFunctionItemMakesAValidExpression) {
  NoHost host;
  TCalculator calc(host);
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus()) {
    const bool operators = sub.Name == std::string("miOperators");
    for (const TCatalogItem& item : sub.Items) {
      if (item.IsSeparator()) continue;
      SCOPED_TRACE(item.Name);
      ExpectCompiles(calc, Completed(item, calc.pParser, operators));
      // The caption shows the function with as many arguments as it takes.
      const std::string insert = item.Insert;
      if (EndsWith(insert, '(') && insert != "RANDOM(0)") {
        const std::string caption = item.Caption;
        EXPECT_EQ(caption.rfind(insert, 0), 0u) << caption;
        const bool two = calc.pParser.TwoArgFunctions().Find(insert.substr(0, insert.size() - 1));
        EXPECT_EQ(caption.find(',') != std::string::npos, two) << caption;
      }
    }
  }
  // The items evaluate, too: the constants to their values.
  const std::map<std::string, double> constants = {{"miPI", 3.141592653589793},
                                                   {"miCNA", 6.0220453e23}};
  for (const TCatalogItem& item : CatalogFunctionSubmenus()[0].Items) {
    if (!constants.count(item.Name)) continue;
    calc.pParser.SetExpression(item.Insert);
    EXPECT_EQ(double(calc.pParser.Value()), constants.at(item.Name)) << item.Name;
  }
}

TEST(Catalog, ExtendedItemsNeedTheExtendedSet) {
  NoHost host;
  TCalculator calc(host);
  for (const TCatalogItem& item : CatalogExtendedSubmenu().Items) {
    SCOPED_TRACE(item.Name);
    ASSERT_FALSE(item.IsSeparator());
    calc.SetExtendedFunctions(false);
    EXPECT_THROW(calc.pParser.SetExpression(Completed(item, calc.pParser, false)), ESyntaxError);
    for (bool degrees : {false, true}) {
      calc.SetExtendedFunctions(true);
      calc.SetAngleInDegrees(degrees);
      const std::string text = Completed(item, calc.pParser, false);
      ExpectCompiles(calc, text);
      const std::string caption = item.Caption;
      const std::string insert = item.Insert;
      EXPECT_EQ(caption.rfind(insert, 0), 0u) << caption;
      const bool two = calc.pParser.TwoArgFunctions().Find(insert.substr(0, insert.size() - 1));
      EXPECT_EQ(caption.find(',') != std::string::npos, two) << caption;
    }
  }
  // Every extended function has its item.
  std::set<std::string> inserted;
  for (const TCatalogItem& item : CatalogExtendedSubmenu().Items) inserted.insert(item.Insert);
  for (const p10::FunctionEntry& f : p10::ExtendedOneArgFunctionList)
    EXPECT_TRUE(inserted.count(std::string(f.name) + "(")) << f.name;
  for (const p10::FunctionEntry& f : p10::ExtendedTwoArgFunctionList)
    EXPECT_TRUE(inserted.count(std::string(f.name) + "(")) << f.name;
}

// A command item fills the edit line; completed with an argument where its
// insert text ends with a blank, it is a command the calculator runs.
TEST(Catalog, EveryCommandItemIsAKnownCommand) {
  TempFolder dir;
  const std::map<std::string, std::string> arguments = {
      {"miCClearVar", "x"}, {"miCDef", "x 2"},     {"miCExport", dir / "export.txt"},
      {"miCSave", "all"},   {"miCTitle", "Titel"},
  };
  NoHost host;
  TCalculator calc(host);
  for (const TCatalogItem& item : CatalogCommands().Items) {
    SCOPED_TRACE(item.Name);
    const std::string insert = item.Insert;
    ASSERT_EQ(insert[0], '$');
    const bool takesArgument = EndsWith(insert, ' ');
    EXPECT_EQ(arguments.count(item.Name), takesArgument ? 1u : 0u);
    // The caption names the same command.
    const std::string word = insert.substr(0, insert.find(' '));
    EXPECT_EQ(std::string(item.Caption).substr(0, word.size()), word);
    const std::string line = takesArgument ? insert + arguments.at(item.Name) : insert;
    const TEntryParts parts = calc.ExecuteCommand(line);
    EXPECT_NE(parts.Result, "Unknown command") << line;
    EXPECT_FALSE(parts.IsError) << line << ": " << parts.Result;
  }
}

// The catalog's function items and the engine's function table agree: each
// item inserts a function of the table with as many arguments as its
// caption shows, extended ones only under "Erweitert", and each function has
// its item (ARG has none in the catalog).
TEST(Catalog, FunctionItemsFollowTheFunctionTable) {
  std::map<std::string, const p10::FunctionEntry*> rows;
  for (const p10::FunctionEntry& f : p10::Functions) rows[f.name] = &f;
  std::set<std::string> listed;
  auto check = [&](const TCatalogItem& item, bool extendedMenu) {
    const std::string insert = item.Insert;
    const auto paren = insert.find('(');
    const std::string name = insert.substr(0, paren);
    if (paren == std::string::npos || !IsValidIdent(name)) return;  // a number, an operator
    SCOPED_TRACE(name);
    const auto row = rows.find(name);
    ASSERT_NE(row, rows.end()) << "no such function";
    listed.insert(name);
    EXPECT_EQ(row->second->Extended(), extendedMenu);
    const std::string caption = item.Caption;
    EXPECT_EQ(caption.find(',') != std::string::npos, row->second->TwoArguments()) << caption;
  };
  for (const TCatalogSubmenu& menu : CatalogFunctionSubmenus())
    for (const TCatalogItem& item : menu.Items)
      if (!item.IsSeparator()) check(item, false);
  for (const TCatalogItem& item : CatalogExtendedSubmenu().Items) check(item, true);
  for (const auto& [name, row] : rows)
    if (name != "ARG") {
      EXPECT_TRUE(listed.count(name)) << name << " has no catalog item";
    }
}

}  // namespace
