/*
 * Checks two helpers over a TVarArray. FindOrAddVar gives the index of a name, matching letters A
 * to Z without regard to case, and appends an empty entry for a name it has not seen. PurgeVars
 * drops entries whose variable the TParser no longer holds and keeps the rest in order.
 */
#include "UserVariables.h"

#include <gtest/gtest.h>

#include "Parser10.h"

namespace {

TEST(UserVariables, FindOrAddVarIgnoresCaseOfAtoZ) {
  TVarArray Vars;
  EXPECT_EQ(FindOrAddVar(Vars, "abc"), 0u);
  ASSERT_EQ(Vars.size(), 1u);
  EXPECT_EQ(Vars[0].VarName, "");  // the caller fills it in
  EXPECT_EQ(Vars[0].VarValue, 0);
  Vars[0] = {"abc", 1};
  EXPECT_EQ(FindOrAddVar(Vars, "ABC"), 0u);
  EXPECT_EQ(FindOrAddVar(Vars, "aBc"), 0u);
  EXPECT_EQ(Vars.size(), 1u);
  EXPECT_EQ(FindOrAddVar(Vars, "abcd"), 1u);
  EXPECT_EQ(Vars.size(), 2u);
}

TEST(UserVariables, PurgeVarsKeepsWhatTheEngineHolds) {
  TParser parser;
  parser.DefineVariable("a", 1);
  parser.DefineVariable("b", 2);
  parser.DefineVariable("c", 3);
  // "B" stays although the engine was given "b", so PurgeVars matches names without regard to
  // case.
  TVarArray Vars = {{"a", 1}, {"B", 2}, {"c", 3}, {"x", 0}};  // x is predefined in the engine
  PurgeVars(Vars, parser);
  EXPECT_EQ(Vars.size(), 4u);

  // The engine is asked to remove "A" while the list holds "a", and that entry is the one that
  // goes.
  parser.RemoveVariable("A");
  PurgeVars(Vars, parser);
  ASSERT_EQ(Vars.size(), 3u);
  EXPECT_EQ(Vars[0].VarName, "B");
  EXPECT_EQ(Vars[1].VarName, "c");
  EXPECT_EQ(Vars[2].VarName, "x");

  parser.RemoveAllVariables();
  PurgeVars(Vars, parser);
  EXPECT_TRUE(Vars.empty());
}

}  // namespace
