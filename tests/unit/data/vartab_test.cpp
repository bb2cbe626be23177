// The variable table: definitions and their errors, ranges, kinds, formats,
// the if-then-else rewriting, removal and slot reuse, and the listing layout.
#include "vartab_fixture.h"
#include <cstring>
#include <vector>

namespace {

using VarTab = DataTest;

// Follows vt_next from vt_head until a negative index, so the names come in list order, not slot
// order. The two differ once a freed slot is taken again. A negative head gives an empty vector.
std::vector<std::string> chain() {
  std::vector<std::string> names;
  for (int v = vt_head; v >= 0; v = vt_next[v]) names.push_back(vt_name[v]);
  return names;
}

TEST_F(VarTab, RangesNameConsecutiveColumns) {
  // A single number in braces counts from 1, while a pair gives both ends. The column advances
  // with the member: X1 reads c5, so X3 reads c7, and Y2, the third member of its range, reads c3.
  ASSERT_EQ(def("X{3}=c5"), 0);
  ASSERT_EQ(def("Y{0,2}=c1"), 0);
  EXPECT_EQ(chain(), (std::vector<std::string>{"X1", "X2", "X3", "Y0", "Y1", "Y2"}));
  EXPECT_STREQ(vt_def[slot("X1")], "c5");
  EXPECT_STREQ(vt_def[slot("X3")], "c7");
  EXPECT_STREQ(vt_def[slot("Y2")], "c3");
  EXPECT_EQ(vt_kind[slot("X2")], VK_ORDINARY);
  EXPECT_EQ(vt_nvar, 6);
}

TEST_F(VarTab, DefinitionErrorsPrintTheirMessages) {
  struct Case {
    const char* text;
    int rc;
    const char* out;
  };
  // The number in a message tells which part was refused: 1 the storage type, 2 the print format,
  // 3 the label, 4 the name or a missing equals sign, 5 an empty expression, 6 the str arguments.
  // Range and archive errors have a wording of their own.
  const Case cases[] = {
      {"X{2,1}=c1", -1, "Syntax error in variable: X{2,1}=c1\n"},
      {"X{0}=c1", -1, "Syntax error in variable: X{0}=c1\n"},
      {"X{1,3=c1", -1, "Syntax error in variable: X{1,3=c1\n"},
      {"X{1,3}=c1+1", -1, "Syntax error in variable: X{1,3}=c1+1\n"},
      {"A<3>=c1", -1, "Syntax error (1): A<3>=c1\n"},
      {"A<4=c1", -1, "Syntax error (1): A<4=c1\n"},
      {"A[x]=c1", -1, "Syntax error (2): A[x]=c1\n"},
      {"A[-8]=c1", -1, "Syntax error (2): A[-8]=c1\n"},
      {"A(lab=c1", -1, "Syntax error (3): A(lab=c1\n"},
      {"A", -1, "Syntax error (4): A\n"},
      {"ABCDEFGHIJKLMNOPQ=1", -1, "Syntax error (4): ABCDEFGHIJKLMNOPQ=1\n"},
      {"A=", -1, "Syntax error (5): A=\n"},
      {"A=str(3,2)", -1, "Syntax error (6): A=str(3,2)\n"},
      {"A=str(1,2)x", -1, "Syntax error (6): A=str(1,2)x\n"},
      {"A=A:XY", -1, "Syntax error in archive variable: A=A:XY\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(def(c.text, &out), c.rc) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
  // The cases share one table, so anything a refused definition left behind would show here as a
  // count above 0 or as slot 0 being taken.
  EXPECT_EQ(vt_nvar, 0);
  EXPECT_EQ(vt_freeslot(), 0);
}

TEST_F(VarTab, TooLongRangeMemberKeepsTheOnesBefore) {
  std::string out;
  EXPECT_EQ(def("ABCDEFGHIJKLMNO{9,10}=c1", &out), -1);
  // The 15 letters with 9 make 16 characters, which still fits; with 10 they make 17, so only the
  // second member fails.
  EXPECT_EQ(out,
            "Syntax error in variable: ABCDEFGHIJKLMNO{9,10}=c1\nExceeded max var name length.\n");
  EXPECT_EQ(chain(), (std::vector<std::string>{"ABCDEFGHIJKLMNO9"}));
  vt_deletefrom(slot("ABCDEFGHIJKLMNO9"));
  EXPECT_EQ(vt_nvar, 0);
}

TEST_F(VarTab, NamesInUse) {
  ASSERT_EQ(def("A=c1"), 0);
  ASSERT_EQ(def("X2=c2"), 0);
  std::string out;
  EXPECT_EQ(def("A=c3", &out), -1);
  EXPECT_EQ(out, "Already used: A=c3\n");
  // X1 is made first and then X2 collides. For a range the message names the colliding member,
  // where a single definition is quoted in full.
  EXPECT_EQ(def("X{3}=c3", &out), -1);
  EXPECT_EQ(out, "Already used: X2\n");
  // The member made before the one in use stays.
  EXPECT_EQ(chain(), (std::vector<std::string>{"A", "X2", "X1"}));
}

TEST_F(VarTab, KindsStorageTypesAndFormats) {
  ASSERT_EQ(def("C=3.5"), 0);
  ASSERT_EQ(def("P=pi"), 0);
  ASSERT_EQ(def("O=3.5+0"), 0);
  ASSERT_EQ(def("F[8.2]=c1"), 0);
  ASSERT_EQ(def("E[-12.4]=c1"), 0);
  ASSERT_EQ(def("G=c1"), 0);
  ASSERT_EQ(def("I<5>=c1"), 0);
  ASSERT_EQ(def("S=str(3,7)"), 0);
  ASSERT_EQ(def("T<-6>=A:NAME"), 0);
  ASSERT_EQ(def("U=A:NAME"), 0);
  ASSERT_EQ(def("W=spss(12)"), 0);
  ASSERT_EQ(def("K<1>[5]=spss"), 0);
  ASSERT_EQ(def("M=M:X"), 0);
  struct Want {
    const char* name;
    int kind, stype;
    const char* fmt;
  };
  // Columns are name, kind, storage type and print format. A string has minus its width as storage
  // type: str(3,7) covers 7 - 3 + 1 = 5 characters, hence -5. The same A:NAME source is a string
  // for T, which asks for -6, and a number for U, which asks for nothing. A negative format width
  // selects exponent notation, as in E.
  const Want want[] = {
      {"C", 2, 8, "%lg "},       {"P", 2, 8, "%lg "},    {"O", 3, 4, "%lg "},
      {"F", 3, 4, "%8.2f "},     {"E", 3, 4, "%12.4e "}, {"G", 3, 4, "%lg "},
      {"I", 3, 5, "%11.0f "},    {"S", 1, -5, "%lg "},
      {"T", 1, -6, "%lg "},      {"U", 3, 4, "%lg "},    {"W", 1, -12, "%lg "},
      {"K", 3, 1, "%5.0f "},     {"M", 3, 4, "%lg "},
  };
  for (const auto& w : want) {
    int v = slot(w.name);
    ASSERT_GE(v, 0) << w.name;
    EXPECT_EQ(vt_kind[v], w.kind) << w.name;
    EXPECT_EQ(vt_stype[v], w.stype) << w.name;
    EXPECT_STREQ(vt_pfmt[v], w.fmt) << w.name;
  }
  // The offset counts from 0, so a string that starts at column 3 has offset 2.
  EXPECT_EQ(vt_recoff[slot("S")], 2);
  EXPECT_EQ(vt_isarc[slot("T")], 1);
  // T and U both read from the archive, whether as string or number.
  EXPECT_EQ(nv_narc, 2);
  // The shared string buffer must hold the widest string defined, here the 12 characters of W.
  EXPECT_GE(vt_strbuflen, 12);
  // Self-referring item of the string and archive forms; the importer's item.
  EXPECT_EQ(vt_ncode[slot("S")], 1);
  EXPECT_EQ(vt_code[slot("S")][0], tc_var + slot("S"));
  EXPECT_EQ(vt_code[slot("W")][0], -1);
  EXPECT_EQ(vt_code[slot("M")][0], tc_var);
}

// A negative storage type is a string width: refused where the definition
// makes a number (it would store nothing), whatever the number's form.
TEST_F(VarTab, NegativeStorageTypeOnlyForStrings) {
  for (const char* d : {"N<-8>=c1", "N<-1>=3.5", "N<-4>=c1+c2", "N<-8>=spss", "N<-8>=M:X"}) {
    std::string out;
    EXPECT_NE(def(d, &out), 0) << d;
    EXPECT_EQ(out, std::string("Syntax error (1): ") + d + "\n") << d;
    // A refused definition must not leave a variable behind, or the next text in the loop would
    // report a name in use.
    EXPECT_LT(slot("N"), 0) << d;
  }
  for (const char* d : {"A<-8>=str(1,3)", "B<-8>=A:NAME", "C<-8>=stata(8)"}) EXPECT_EQ(def(d), 0) << d;
  EXPECT_EQ(vt_kind[slot("B")], VK_STRING);
  EXPECT_EQ(vt_stype[slot("B")], -8);
}

TEST_F(VarTab, EpisodeAndBlockDependences) {
  std::string out;
  // Dependence errors return -2, which keeps them apart from the -1 of syntax errors.
  EXPECT_EQ(def("A=time+1", &out), -2);
  EXPECT_EQ(out, "Error: cannot use type 5 variables (type 3 operators).\n");
  int r = 0;
  // The second argument of 1 defines an episode variable, which may read time.
  out = captured([&] { r = vt_define("E=time+1", 1); });
  EXPECT_EQ(r, 0) << out;
  EXPECT_EQ(vt_kind[slot("E")], VK_EPISODE);
  // Without the flag a constant is kind 2 with storage type 8, like C=3.5 in the test of kinds.
  out = captured([&] { r = vt_define("K=2", 1); });
  EXPECT_EQ(vt_kind[slot("K")], VK_EPISODE);  // the episode flag decides
  EXPECT_EQ(vt_stype[slot("K")], 4);
  ASSERT_EQ(def("X=c1"), 0);
  ASSERT_EQ(def("M=mean(X)"), 0);
  EXPECT_EQ(vt_kind[slot("M")], VK_BLOCK);
  // N has no block operator itself; it takes the kind from M, which it reads. F below is refused
  // for the same reason, through E.
  ASSERT_EQ(def("N=M+1"), 0);
  EXPECT_EQ(vt_kind[slot("N")], VK_BLOCK);
  EXPECT_EQ(def("F=E+1", &out), -2);
  EXPECT_EQ(out, "Error: cannot use type 5 variables (type 3 operators).\n");
  // The episode flag admits time but not a block variable beside it.
  out = captured([&] { r = vt_define("G=M+time", 1); });
  EXPECT_EQ(r, -2);
  EXPECT_EQ(out, "Error: type 4 and type 5 variables not compatible.\n");
  EXPECT_EQ(slot("G"), -1);
}

TEST_F(VarTab, LabelsUpTo120Characters) {
  std::string ok = "A(" + std::string(120, 'x') + ")=c1";
  std::string bad = "B(" + std::string(121, 'x') + ")=c1";
  EXPECT_EQ(def(ok.c_str()), 0);
  EXPECT_EQ(vt_labelw, 120);
  std::string out;
  EXPECT_EQ(def(bad.c_str(), &out), -1);
  EXPECT_EQ(out, "Syntax error (3): " + bad + "\n");
  // The label runs to the matching parenthesis, not the first closing one, so the inner pair stays
  // part of it.
  ASSERT_EQ(def("C(a(b)c)=c1"), 0);
  EXPECT_STREQ(vt_label[slot("C")], "a(b)c");
}

TEST_F(VarTab, IfThenElseRewriting) {
  // The rewriting works on text and does not check it: a bare c1 as condition gets no opening
  // parenthesis, and a conditional without else is left unclosed. Both still return a length
  // rather than an error.
  const char* cases[][2] = {
      {"ifAthenBelseC", "if(A,B,C)"},
      {"ifgt(X,0)then1else0", "if(gt(X,0),1,0)"},
      {"if(c1)then1else0", "if((c1),1,0)"},
      {"ifnot(A)then1else0", "if(not(A),1,0)"},
      {"ifc1then1else0", "ifc1,1,0"},
      {"ifAthenBelseifCthenDelseE", "if(A,B,if(C,D,E))"},
      {"ifAthenifBthenCelseDelseE", "if(A,if(B,C,D),E)"},
      {"ifAthenB", "if(A,B"},
  };
  for (const auto& c : cases) {
    std::vector<char> out(2 * std::strlen(c[0]) + 1);
    int n = vt_ifrewrite(c[0], out.data());
    EXPECT_STREQ(out.data(), c[1]) << c[0];
    EXPECT_EQ(n, static_cast<int>(std::strlen(c[1]))) << c[0];
  }
  // 499 nested conditionals are rewritten, 500 are refused.
  for (int n : {499, 500}) {
    std::string t;
    for (int i = 0; i < n; i++) t += "if(c1)then";
    t += "1";
    std::vector<char> out(2 * t.size() + 1);
    // Refusal shows as a negative return value; otherwise the result is the length without the
    // terminator.
    EXPECT_EQ(vt_ifrewrite(t.c_str(), out.data()) < 0, n == 500) << n;
  }
  ASSERT_EQ(def("A=ifgt(c1,0)then1else0"), 0);
  // The table keeps the rewritten text, not the text that was typed.
  EXPECT_STREQ(vt_def[slot("A")], "if(gt(c1,0),1,0)");
  std::string out;
  EXPECT_EQ(def("B=ifc1then1else0", &out), -1);
  // Only the start of the message is compared, so the error number is left open.
  EXPECT_EQ(out.rfind("Syntax error (", 0), 0u) << out;
}

TEST_F(VarTab, DeletedSlotIsReusedButListedLast) {
  ASSERT_EQ(def("A=c1"), 0);
  ASSERT_EQ(def("B=c2"), 0);
  ASSERT_EQ(def("C=c3"), 0);
  // The slot has to be noted before the removal, since the name no longer finds it afterwards.
  int b = slot("B");
  vt_delete(b);
  EXPECT_EQ(slot("B"), -1);
  EXPECT_EQ(vt_freeslot(), b);
  ASSERT_EQ(def("D=c4"), 0);
  EXPECT_EQ(slot("D"), b);
  EXPECT_EQ(chain(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(vt_tail, b);
  // Deleting from C removes C and everything after it.
  vt_deletefrom(slot("C"));
  // Removal follows the links, not the slot numbers: D sits in the slot B had before C was
  // deleted, yet it goes because it was linked after C.
  EXPECT_EQ(chain(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(vt_tail, slot("A"));
}

TEST_F(VarTab, ListingLayout) {
  ASSERT_EQ(def("A=c1"), 0);
  ASSERT_EQ(def("B[8.2](Income)=c2"), 0);
  // The elseif turns into an if( nested in the third argument, which is the second if( that the
  // listing breaks before.
  ASSERT_EQ(def("C=ifgt(c1,0)then1elseifgt(c2,0)then2else3"), 0);
  std::string out = captured([] { vt_list(-1); });
  // Name column 9 wide, label column 7 wide, 44 dashes; the second if( of a
  // definition starts a line of 1 + 8 + 7 + 16 blanks.
  std::string want =
      "Idx Variable Label   T   S  PFmt  Definition\n" + std::string(44, '-') + "\n" +
      "  1 A                3   4   0.0  c1\n"
      "  2 B        Income  3   4   8.2  c2\n"
      "  3 C                3   4   0.0  if(gt(c1,0),1,\n" +
      std::string(32, ' ') + "if(gt(c2,0),2,3))\n";
  EXPECT_EQ(out, want);
  // From a slot on: the running number starts at 1 again.
  out = captured([] { vt_list(slot("B")); });
  EXPECT_NE(out.find("  1 B        Income"), std::string::npos) << out;
}

TEST_F(VarTab, ListingWithoutLabels) {
  ASSERT_EQ(def("LONGNAME_ABCDE=c1"), 0);
  std::string out = captured([] { vt_list(-1); });
  // With no label in the table the label column is dropped. The name column is the longest name
  // plus one, 14 + 1 = 15, and the rule is 28 dashes longer: 43 here, and 28 + 9 + 7 = 44 in the
  // layout with labels.
  EXPECT_EQ(out, "Idx Variable        T   S  PFmt  Definition\n" + std::string(43, '-') +
                     "\n  1 LONGNAME_ABCDE  3   4   0.0  c1\n");
}

TEST_F(VarTab, NamesLookUpByHashAndStopCharacters) {
  ASSERT_EQ(def("AB=c1"), 0);
  ASSERT_EQ(def("ABC=c2"), 0);
  char buf[VT_NAMEMAX + 1];
  EXPECT_EQ(vt_find("AB(x)", buf), slot("AB"));
  EXPECT_STREQ(buf, "AB");
  EXPECT_EQ(vt_find("ABC=1", buf), slot("ABC"));
  // A closing parenthesis ends a name for vt_findref, which looks up references inside
  // expressions, but not for vt_find.
  EXPECT_EQ(vt_find("AB)", buf), -1);
  EXPECT_EQ(vt_findref("AB)", buf), slot("AB"));
  EXPECT_EQ(vt_findref("ABC:1]", buf), slot("ABC"));
  // The length is passed in, so the name needs no terminator: three characters of ABCD find ABC,
  // four find nothing.
  EXPECT_EQ(vt_lookup("ABCD", 3), slot("ABC"));
  EXPECT_EQ(vt_lookup("ABCD", 4), -1);
  // Six characters count and the plus sign stops the scan. A name must start with a capital, so aB
  // has length 0.
  EXPECT_EQ(vt_namelen("Ab$@_9+"), 6);
  EXPECT_EQ(vt_namelen("aB"), 0);
  EXPECT_EQ(vt_namechar('-'), '_');
  EXPECT_EQ(vt_namechar('x'), 'x');
  // Definitions compile against the table through the same look-up.
  ASSERT_EQ(def("S=AB+ABC"), 0);
  // AB is a prefix of ABC, so this also shows that the compiler takes the whole name and not a
  // partial match.
  EXPECT_EQ(vt_code[slot("S")][0], tc_var + slot("AB"));
}

TEST_F(VarTab, TableFullReportsMaxnv) {
  for (int i = 0; i < maxnv; i++) {
    std::string t = "V" + std::to_string(i) + "=c1";
    ASSERT_EQ(def(t.c_str()), 0) << i;
  }
  std::string out;
  // Z is a valid, unused name, so only the lack of a slot can refuse it. A full table returns 1,
  // unlike the negative codes of faulty definitions.
  EXPECT_EQ(def("Z=c1", &out), 1);
  EXPECT_EQ(out, "Error: exceeded max number of variables (" + std::to_string(maxnv) + ").\n");
}

}  // namespace
