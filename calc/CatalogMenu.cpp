#include "CatalogMenu.h"

#include <QAction>
#include <QMenu>

namespace {

struct Item {
  const char* name;
  const char* caption;  // nullptr: a separator
  const char* insert;
};

struct Submenu {
  const char* name;
  const char* caption;
  std::initializer_list<Item> items;
};

const Submenu kFunctions[] = {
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
      // About 6.022 × 10^23 per mole: the exponent is positive.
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

const Item kCommands[] = {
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

QMenu* AddSubmenu(QMenu* parent, const char* name, const char* caption) {
  QMenu* m = parent->addMenu(QString::fromUtf8(caption));
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  return m;
}

void AddItem(QMenu* menu, const Item& item, const std::function<void(QAction*)>& onClick) {
  if (!item.caption) {
    menu->addSeparator()->setObjectName(item.name);
    return;
  }
  QAction* a = menu->addAction(QString::fromUtf8(item.caption));
  a->setObjectName(item.name);
  a->setData(QString::fromUtf8(item.insert));  // apart from the caption: never translated
  QObject::connect(a, &QAction::triggered, menu, [a, onClick] { onClick(a); });
}

}  // namespace

void BuildCatalog(QMenu* pmCat, const std::function<void(QAction*)>& insertItem,
                  const std::function<void(QAction*)>& commandItem) {
  QMenu* funcs = AddSubmenu(pmCat, "miFuncs", "Funktionen");
  for (const Submenu& sub : kFunctions) {
    QMenu* m = AddSubmenu(funcs, sub.name, sub.caption);
    for (const Item& item : sub.items) AddItem(m, item, insertItem);
  }
  QMenu* cmds = AddSubmenu(pmCat, "miCmds", "Commands");
  for (const Item& item : kCommands) AddItem(cmds, item, commandItem);
}

QString CatalogInsertText(const QAction* item) {
  return item ? item->data().toString() : QString();
}
