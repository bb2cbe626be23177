// Variable lists (names, namelists, ranges in definition order, groups),
// the namelist table with the commands nlist and clearnl, and the data sort.
#include "vartab_fixture.h"
#include "core/params.h"
#include <cstring>
#include <vector>

namespace {

using VarList = DataTest;

// The entries of a list as names, group members in brackets.
std::string entries(const char* text, int* count, int* ngroup, const char** end = nullptr) {
  std::string names;
  const char* e = nullptr;
  // The third argument 1 goes with a printed error message; the hook test passes 0 there.
  std::string out = captured([&] { e = vl_parse(text, count, 1, ngroup); });
  if (end) *end = e;
  for (int i = 0; i < *count; i++) {
    // A group member is stored as -slot - 1, so that slot 0 can be marked too: A in brackets is -1
    // and B is -2.
    int v = vl_buf[i];
    if (!names.empty()) names += ",";
    names += v < 0 ? "(" + std::string(vt_name[-v - 1]) + ")" : std::string(vt_name[v]);
  }
  // For a refused list count is -1 or 0, the loop adds no names and the result is the message
  // alone.
  return names + out;
}

// Starting from an empty table, A to D take slots 0 to 3, and the tests below use these numbers
// directly. vt_define may print, so callers wrap this in captured().
void four() {
  for (const char* d : {"A=c1", "B=c2", "C=c3", "D=c4"}) ASSERT_EQ(vt_define(d, 0), 0);
}

TEST_F(VarList, NamesRangesGroupsAndNamelists) {
  captured(four);
  std::string o;
  // Slots 1 and 2 are B and C. The temporary vector lives until the end of the full expression,
  // which covers the call.
  ASSERT_EQ((o = captured([] { nl_create("L", 2, std::vector<std::int16_t>{1, 2}.data()); })),
            "\nNew namelist: L = B,...,C\n");
  struct Case {
    const char* text;
    const char* names;
    int count, ngroup;
  };
  // A range follows definition order: A,,C picks up B, but C,,A runs backwards and yields just its
  // two ends. A namelist can end a range, as in A,,L. Chained ranges and nested brackets are
  // refused with count -1, whereas an empty text gives count 0.
  const Case cases[] = {
      {"A,,C", "A,B,C", 3, 0},
      {"C,,A", "C,A", 2, 0},
      {"(A,B),C", "(A),(B),C", 3, 2},
      {"A,L,D", "A,B,C,D", 4, 0},
      {"A,,L", "A,B,C", 3, 0},
      {"B,,D,A", "B,C,D,A", 4, 0},
      {"L", "B,C", 2, 0},
      {"A,X", "Syntax error or undefined variables.\n", -1, 0},
      {"A,,X", "Syntax error or undefined variables.\n", -1, 0},
      {"A,,B,,C", "Syntax error or undefined variables.\n", -1, 0},
      {"(A,(B))", "Syntax error or undefined variables.\n", -1, 0},
      {"((A))", "Syntax error or undefined variables.\n", -1, 0},
      {"", "Syntax error or undefined variables.\n", 0, 0},
  };
  for (const auto& c : cases) {
    // Starting both at 99 shows that vl_parse sets them on failure as well.
    int count = 99, ng = 99;
    EXPECT_EQ(entries(c.text, &count, &ng), c.names) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(ng, c.ngroup) << c.text;
  }
  // Where the list stops: the caller sees the ',' before the next item.
  int count = 0, ng = 0;
  const char* end = nullptr;
  const char* text = "A,B,sel=x";
  entries(text, &count, &ng, &end);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(end, ",sel=x");
  EXPECT_EQ(vl_namewidth(count, vl_buf), 1);
  vl_alloc(0);
}

TEST_F(VarList, ParameterParserReadsListsThroughItsHook) {
  captured(four);
  int count = 0, ng = 0;
  const std::int16_t* list = nullptr;
  // B,,D covers slots 1, 2 and 3, so list[0] and list[2] check both ends. The list is read before
  // vlfree is called.
  par_hooks.vlparse("B,,D", &count, 0, &ng, &list);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(par_hooks.varfind("C"), 2);
  EXPECT_STREQ(par_hooks.varname(3), "D");
  par_hooks.vlfree();
}

// Runs a command through its handler with the command buffer set.
std::string run(int (*handler)(), const char* cmd, int* rc = nullptr) {
  // Room for 999 characters and the terminator, which strcpy needs. The vector dies on return, so
  // cmdbuf is put back before that.
  std::vector<char> buf(1000);
  char* saved = cmdbuf;
  cmdbuf = buf.data();
  std::strcpy(cmdbuf, cmd);
  int r = 0;
  std::string out = captured([&] { r = handler(); });
  cmdbuf = saved;
  if (rc) *rc = r;
  return out;
}

TEST_F(VarList, NlistCreatesAndRefuses) {
  captured(four);
  ASSERT_EQ(vt_define("S=str(1,3)", 0) , 0);
  struct Case {
    const char* cmd;
    int rc;
    const char* out;
  };
  // The cases run in order and build on each other: the second is refused because the first has
  // created M, and the third because A is a variable. A trailing comma is accepted. The last one
  // announces K before it meets the string variable S, and the checks after the loop show that K
  // is not kept.
  const Case cases[] = {
      {"nlist(M=A,,C)", 0, "nlist(...)\nNew namelist: M = A,B,C\n"},
      {"nlist(M=D)", -1, "nlist(...)\nError: name already used.\n"},
      {"nlist(A=D)", -1, "nlist(...)\nError: name already used.\n"},
      {"nlist(L=A,B,)", 0, "nlist(...)\nNew namelist: L = A,B\n"},
      {"nlist(K=A,(B))", -1, "nlist(...)\nError: varlist must not contain brackets.\n"},
      {"nlist(K=A,X)", -1, "nlist(...)\nError: reference to undefined variable(s).\n"},
      {"nlist(K=A+B)", -1, "nlist(...)\nError: A+B\nError: syntax error or undefined variables.\n"},
      {"nlist(K)", -1, "nlist(...)\nError: K)\nSyntax error.\n"},
      {"nlist(k=A)", -1, "nlist(...)\nError: no valid name for namelist.\n"},
      {"nlist(ABCDEFGHIJKLMNOPQ=A)", -1, "nlist(...)\nError: no valid name for namelist.\n"},
      {"nlist(K=A,S)", -1,
       "nlist(...)\nNew namelist: K = A,S\nError: cannot use string variables in name lists.\n"},
  };
  for (const auto& c : cases) {
    int rc = 0;
    EXPECT_EQ(run(nlist, c.cmd, &rc), c.out) << c.cmd;
    EXPECT_EQ(rc, c.rc) << c.cmd;
  }
  // M and L remain; every other command was refused.
  EXPECT_EQ(nl_n, 2);
  EXPECT_EQ(nl_find("K"), -1);
  int m = nl_find("M");
  ASSERT_GE(m, 0);
  EXPECT_EQ(nl_count(m), 3);
  // The third member of M is C, held as its slot number 2.
  EXPECT_EQ(nl_members(m)[2], 2);
}

TEST_F(VarList, FiftyNamelistsThenClearnl) {
  captured(four);
  // Fills the table to its limit, with Ni at index i, so that the next nlist must fail.
  for (int i = 0; i < NL_MAX; i++) {
    std::string cmd = "nlist(N" + std::to_string(i) + "=A)";
    int rc = -1;
    run(nlist, cmd.c_str(), &rc);
    ASSERT_EQ(rc, 0) << i;
  }
  EXPECT_EQ(run(nlist, "nlist(Z=A)"), "nlist(...)\nError: exceeded max number of namelists.\n");
  // An unknown name is reported and skipped; N7 after it is still removed.
  EXPECT_EQ(run(clearnl, "clearnl=N3,Q,N7"),
            "clearnl=N3,Q,N7\nRemoved namelist: N3\nCannot find: Q\nRemoved namelist: N7\n");
  EXPECT_EQ(nl_n, NL_MAX - 2);
  EXPECT_EQ(run(nlist, "nlist(LONGERNAME=B)"), "nlist(...)\nNew namelist: LONGERNAME = B\n");
  int k = nl_find("LONGERNAME");
  // Indices 3 and 7 were free, and the new list takes the lower one. The other namelists keep
  // their indices.
  EXPECT_EQ(k, 3);
  EXPECT_STREQ(nl_getname(k), "LONGERNAME");
  int rc = 0;
  EXPECT_EQ(run(clearnl, "clearnl", &rc), "clearnl\nSyntax error.\n");
  EXPECT_EQ(rc, -1);
  // NL_MAX lies one past the last index and empties the whole table, as the next command shows.
  nl_delete(NL_MAX);
  EXPECT_EQ(run(clearnl, "clearnl=N1"), "clearnl=N1\nNo namelists defined.\n");
}

using DataSort = DataTest;

TEST_F(DataSort, PermutationByKeys) {
  ASSERT_EQ(vt_define("A<8>=c1", 0), 0);
  ASSERT_EQ(vt_define("B<8>=c2", 0), 0);
  columns(3);
  // Records 2 and 3 tie on A, so B decides: (1,3), (1,5), (2,1) is the sorted order, which gives
  // the permutation 2, 1, 0. The message counts records from 1, the permutation from 0.
  const double rows[3][2] = {{2, 1}, {1, 5}, {1, 3}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) dm_setval(rows[i][j], j, i);
  const int keys[2] = {0, 1};
  std::string out = captured([&] { EXPECT_EQ(sort_data(2, keys, 1, 1, 1), 0); });
  // Compares only the start of the text, since the memory figure that follows can vary.
  EXPECT_EQ(out.rfind("Sort with variable(s): A,B\nCurrent memory: ", 0), 0u) << out;
  EXPECT_NE(out.find("Data not already sorted, see records 1 and 2.\n"), std::string::npos) << out;
  ASSERT_EQ(dm_sortperm_n, 3);
  EXPECT_EQ(std::vector<int>(dm_sortperm, dm_sortperm + 3), (std::vector<int>{2, 1, 0}));
  // A call with no keys drops the permutation.
  sort_data(0, keys, 0, 0, 0);
  EXPECT_EQ(dm_sortperm, nullptr);
}

TEST_F(DataSort, CheckReportsFirstPairOrKeepsIdentity) {
  ASSERT_EQ(vt_define("A<5>=c1", 0), 0);
  ASSERT_EQ(vt_define("S=str(1,2)", 0), 0);
  columns(3);
  for (int i = 0; i < 3; i++) dm_setval(i + 1, 0, i);
  const std::int16_t key[1] = {0};
  std::string out = captured([&] { EXPECT_EQ(sort_data(1, key, 1, 1, 1), 0); });
  EXPECT_NE(out.find("Data already sorted.\n"), std::string::npos) << out;
  // Sorted data still gets a permutation, the identity.
  EXPECT_EQ(std::vector<int>(dm_sortperm, dm_sortperm + 3), (std::vector<int>{0, 1, 2}));
  sort_data(0, key, 0, 0, 0);
  // A now reads 1, 3, 2, so records 2 and 3 are the first pair out of order.
  dm_setval(3, 0, 1);
  dm_setval(2, 0, 2);
  out = captured([&] { EXPECT_EQ(sort_data(1, key, 1, 1, 1), 0); });
  EXPECT_NE(out.find("Data not already sorted, see records 2 and 3.\n"), std::string::npos) << out;
  EXPECT_EQ(std::vector<int>(dm_sortperm, dm_sortperm + 3), (std::vector<int>{0, 2, 1}));
  sort_data(0, key, 0, 0, 0);
  const std::int16_t skey[1] = {1};
  out = captured([&] { EXPECT_EQ(sort_data(1, skey, 1, 0, 0), -1); });
  EXPECT_EQ(out, "Error: can't sort string variables.\n");
  // The permutation was dropped before this call, so a null pointer shows that the refused sort
  // built none.
  EXPECT_EQ(dm_sortperm, nullptr);
}

TEST_F(DataSort, SelectedCasesAreSortedAsSeen) {
  ASSERT_EQ(vt_define("A<8>=c1", 0), 0);
  columns(5);
  const double x[5] = {5, 1, 4, 2, 3};
  for (int i = 0; i < 5; i++) dm_setval(x[i], 0, i);
  // Emulates a case selection by hand: the map names the stored rows, and dm_noc must equal its
  // length.
  std::vector<int> map = {0, 2, 4};  // values 5, 4, 3
  tsel_map = map.data();
  tsel_on = 1;
  dm_noc = 3;
  const int key[1] = {0};
  captured([&] { EXPECT_EQ(sort_data(1, key, 1, 0, 0), 0); });
  // The map is a local vector, so the global pointer is cleared before it goes out of scope.
  tsel_on = 0;
  tsel_map = nullptr;
  // The entries count selected cases, not stored rows: value 3 is selected case 2, although it is
  // stored in row 4.
  EXPECT_EQ(std::vector<int>(dm_sortperm, dm_sortperm + dm_sortperm_n), (std::vector<int>{2, 1, 0}));
}

}  // namespace
