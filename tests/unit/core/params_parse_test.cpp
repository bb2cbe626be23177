// The parameter parser: item forms with their checks and defaults, the
// error protocol, the right-hand sides and the end-of-command reset.
#include "params_fixture.h"
#include "core/items.h"
#include "core/pformat.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Drives par_parse and the item parsers below it with short command texts and checks three
// results: the fields left in par, the printed protocol and the return code. Most tests walk a
// table of rows and call cmd_reset after a row, because par is shared by all of them and owns the
// lists and open files of the last command. File tests also need that reset before reading a file
// back, since it closes the stream. Variables, matrices and expressions come from fake hooks.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Accepted items and the value they leave.
TEST_F(ParamsTest, AcceptedFormsSetTheirTargets) {
  struct Row {
    const char* text;
    std::function<bool()> check;
  };
  // Several rows end in n=2 to show that the item before it stopped at the right comma, as in
  // con=exp(b3)>1,n=2. Others fix what happens to surplus or repeated input: res keeps the first
  // 10 of 12 values, xy= overwrites the pair set by pos=, and x=3 replaces the list of t=1,2
  // instead of extending it. In ps the signs *, ? and - are stored as -4, -1 and -3.
  const Row rows[] = {
      {"(ap=1)", [] { return par.ap == 1; }},
      {"(len=7)", [] { return par.len == 7; }},
      {"(m=3)", [] { return par.m == 3 && par.m_set == 1; }},
      {"(deg=0)", [] { return par.deg == 0; }},
      {"(link=2)", [] { return par.link_par == 2; }},
      {"(min=0,max=5)", [] { return par.min_par == 0 && par.max_par == 5; }},
      {"(sn=1,2)", [] { return par.sn == 1 && par.sn2 == 2; }},
      {"(sn=4)", [] { return par.sn == 4 && par.sn2 == -1; }},
      {"(gn=3,4)", [] { return par.gn == 3 && par.gn2 == 4; }},
      {"(noc=5)", [] { return par.noc == 5 && par.noc_set == 1; }},
      {"(gt(2)=4)", [] { return par.gt_i == 2 && par.gt == 4; }},
      {"(gt=3)", [] { return par.gt == 3 && par.gt_i == 1; }},
      {"(rr=3)", [] { return par.rr == 3 && par.rr2 == 3; }},
      {"(rr=2,5)", [] { return par.rr == 2 && par.rr2 == 5; }},
      {"(nn=-1,7)", [] { return par.nn == -1 && par.nn2 == 7 && par.nn_set == 1; }},
      {"(ev=[1,0,2])", [] { return par.ev == 1 && par.ev2 == 0 && par.ev3 == 2; }},
      {"(d=-2.5)", [] { return par.d == -2.5; }},
      {"(sig=0.05)", [] { return par.sig == 0.05; }},
      {"(idf=1,2)", [] { return par.idf == 1 && par.idf2 == 2; }},
      {"(idf=3)", [] { return par.idf == 3 && par.idf2 == -1; }},
      {"(a=1,2e1)", [] { return par.a == 1 && par.a2 == 20 && par.a_set == 1; }},
      {"(pos=1,2,xy=3,4)", [] { return par.ab == 3 && par.ab2 == 4 && par.ab_set == 1; }},
      {"(fs=3)", [] { return par.fs == 3 && par.fs_set == 1 && par.fss == 2; }},
      {"(cfrac=1)", [] { return par.cfrac == 1; }},
      {"(eps=1e-3)", [] { return par.eps == 1e-3 && par.eps_set == 1; }},
      {"(icost=1,2)", [] { return par.icost == 1 && par.icost2 == 2; }},
      {"(icost=0.5)", [] { return par.icost == 0.5 && par.icost2 == -1; }},
      {"(rx=0(0.5)2)", [] { return par.rx == 0.0f && par.rx_step == 0.5f && par.rx_end == 2.0f &&
                                   par.rx_set == 1; }},
      {"(arcdic,transp,screen)", [] { return par.arcdic && par.transp && par.screen; }},
      {"(csf,rrisk,sort,n=2)", [] { return par.csf && par.rrisk && par.sort_set && par.n == 2; }},
      {"(sepc=none)", [] { return par.sepc == '\0'; }},
      {"(sepc=t)", [] { return par.sepc == '\t'; }},
      {"(sepc=;)", [] { return par.sepc == ';'; }},
      {"(mxit=0,crit=2,mina=8)",
       [] { return min_settings.mxit == 0 && min_settings.mxit_set && min_settings.crit == 2 &&
                   min_settings.mina == 8; }},
      {"(pmval=1,2,3)", [] { return par.pmval_n == 3 && par.pmval[2] == 3; }},
      {"(res=1,2,3,4,5,6,7,8,9,10,11,12)", [] { return par.res_n == 10 && par.res[9] == 10; }},
      {"(con=b1=2*b2,con=exp(b3)>1,n=2)", [] { return par.con_n == 2 && par.n == 2; }},
      {"(lsecon=1,lsicon=2)", [] { return par.lsecon_n == 2; }},
      {"(prate(2)=x.dat,n=2)", [] { return par.prate_n == 1 && par.n == 2; }},
      {"(xa(0,1)=A,B,xb(0,1)=1,n=3)", [] { return par.xa_n == 2 && par.n == 3; }},
      {"(xa(0,1)=1)", [] { return par.xa_n == 1; }},
      {"(str=\"a,b)\",n=2)", [] { return std::strcmp(par.par_str[PS_STR].data(), "a,b)") == 0; }},
      {"(fn=f(x,y)=x+y,fn=g)", [] { return par.fn_n == 2 && par.fn_len[0] == 10 &&
                                          std::strcmp(par.par_str[1].data(), "g") == 0; }},
      {"(sm=[a,b])", [] { return std::strcmp(par.par_text.data(), "a,b") == 0; }},
      {"(dgrp=[1,2],[3],n=2)", [] { return par.dgrp_n == 2 &&
                                        std::strcmp(par.par_text.data(), "[1,2],[3]") == 0; }},
      {"(vsel=V<3)", [] { return std::strcmp(par.par_text.data(), "vsel=V<3") == 0; }},
      {"(rc=1[2,3],4[5])", [] { return par.rc_len == 11 && std::strcmp(par.par_str[PS_RC].data(), "1[2,3],4[5]") == 0; }},
      {"(dsv=sv.dat)", [] { return par.dsv_set && std::strcmp(par.dsv, "sv.dat") == 0; }},
      {"(mod=A(B),n=2)", [] { return par.mod_n == 1 && std::strcmp(par.mod_str[0].data(), "A(B)") == 0; }},
      {"(fmt0=8.2,10,-12.3)", [] { return par.fmtk_n[0] == 3 && par.fmtk_fmt[0][0] == "%8.2f " &&
                                        par.fmtk_fmt[0][1] == "%10.0f " &&
                                        par.fmtk_fmt[0][2] == "%12.3e "; }},
      {"(dm=1,10)", [] { return par.dm[1] && par.dm[10] && !par.dm[5]; }},
      {"(sk=1,2,3,4,5,6,7,8,9,10,11)", [] { return par.sk[1] == 1 && par.sk[10] == 10; }},
      {"(cn=3,-4)", [] { return par.cn_n == 2 && par.cn[1] == -4; }},
      {"(ps=[1,*,?],[2,-])", [] { return par.ps_n == 2 && par.ps_len[0] == 3 && par.ps[0][1] == -4 &&
                                      par.ps[0][2] == -1 && par.ps_len[1] == 2 &&
                                      par.ps[1][1] == -3; }},
      {"(xp=1,2[0,5])", [] { return par.xp == 2 && par.xp_lo[0] == 0 && par.xp_hi[0] == 2 &&
                                 par.xp_val[1] == 2 && par.xp_lo[1] == 0 && par.xp_hi[1] == 5; }},
      {"(box=0,1,2,3)", [] { return par.box_n == 2 && par.box_hi[1] == 3; }},
      {"(t=1,2,x=3)", [] { return par.t_n == 1 && par.t[0] == 3; }},
      {"(qo=0.9(0.2)0.1)", [] { return par.qo == 1 && par.t_n == 5 && std::fabs(par.t[4] - 0.1) < 1e-12; }},
  };
  // The check has to run before cmd_reset because it reads par. The reset then clears the targets,
  // so a value left by one row cannot satisfy the next.
  for (const Row& r : rows) {
    int rc = 0;
    std::string out = parse(r.text, 0, 0, &rc);
    EXPECT_EQ(rc, 0) << r.text << ": " << out;
    EXPECT_EQ(out, "") << r.text;
    EXPECT_TRUE(r.check()) << r.text;
    cmd_reset();
  }
}

// Items that fail and the exact protocol.
TEST_F(ParamsTest, ErrorProtocol) {
  struct Row {
    const char* text;
    const char* out;
  };
  // The echo starts at the item that failed and is cut to 20 characters plus " ...", so
  // abcdefghij=123456789xyz) ends after the 9. Where a shorter form accepts the front part, only
  // the remainder is echoed: rr=3,2 fails as an ascending pair, the single form takes 3, and "2)"
  // is then no item. Likewise pmval takes ten values and leaves "11)". A limit on t counts values:
  // 0(1)100001 would need 100002.
  const Row rows[] = {
      {"(mxit=12x)", "Error: mxit=12x)\nSyntax error.\n"},
      {"(mxit=-1)", "Error: mxit=-1)\nSyntax error.\n"},
      {"(,)", "Error: ,)\nSyntax error.\n"},
      {"(n=1", "Error: n=1\nSyntax error.\n"},
      {"(abcdefghij=123456789xyz)", "Error: abcdefghij=123456789 ...\nSyntax error.\n"},
      {"(hx=1)", "Error: hx=1)\nSyntax error.\n"},
      {"(jx=1)", "Error: jx=1)\nSyntax error.\n"},
      {"(u=1)", "Error: u=1)\nSyntax error.\n"},
      {"(rrisk)", "Error: rrisk)\nSyntax error.\n"},
      {"(rr=3,2)", "Error: 2)\nSyntax error.\n"},
      {"(gt(4)=1)", "Error: gt(4)=1)\nSyntax error.\n"},
      {"(fmt=8)", "Error: fmt=8)\nSyntax error.\n"},
      // Widths beyond +-1000 (the most negative int among them).
      {"(mfmt=-2147483648.2)", "Error: mfmt=-2147483648.2)\nSyntax error.\n"},
      {"(fmt=1001.2)", "Error: fmt=1001.2)\nSyntax error.\n"},
      {"(tfmt=-1001.2)", "Error: tfmt=-1001.2)\nSyntax error.\n"},
      {"(pfmt=-2147483648.2)", "Error: pfmt=-2147483648.2)\nSyntax error.\n"},
      {"(fmt1=8.2,-2147483648.2)", "Error: -2147483648.2)\nSyntax error.\n"},
      {"(n=3000000000)", "Error: n=3000000000)\nSyntax error.\n"},
      {"(rx=0(1)1e40)", "Error: rx=0(1)1e40)\nSyntax error.\n"},
      {"(dm=11)", "Error: dm=11)\nSyntax error.\n"},
      {"(mod=AB)", "Error: mod=AB)\nSyntax error.\n"},
      {"(pmval=1,2,3,4,5,6,7,8,9,10,11)", "Error: 11)\nSyntax error.\n"},
      {"(box=1,0)", "Error: box=1,0)\nSyntax error.\n"},
      {"(ps=[1,,2])", "Error: ps=[1,,2])\nSyntax error.\n"},
      {"(t=5(1)1)", "Error: t=5(1)1)\nSyntax error.\n"},
      {"(t=0(2)1)",
       "Error: exceeded limits of t/tp/x/gss/qo/qt parameter\nor there might be an error in the "
       "increment.\nError: t=0(2)1)\nSyntax error.\n"},
      {"(t=0(1)100001)",
       "Error: exceeded limits of t/tp/x/gss/qo/qt parameter\nor there might be an error in the "
       "increment.\nError: t=0(1)100001)\nSyntax error.\n"},
      {"(tp=1,1)", "Error: tp=1,1)\nSyntax error.\n"},
      {"(gss=-1)", "Error: gss=-1)\nSyntax error.\n"},
      {"(id=X,n=2)", "Error: id=X\nUndefined variable.\n"},
      {"(cen=ABCDEFGHIJKLMNOPQRSTUVWXYZ)", "Error: cen=ABCDEFGHIJKLMNOP ...\nUndefined variable.\n"},
      {"(g=X)", "Error: g=X\nError: syntax error or undefined variables.\n"},
      {"(icost=M)", "Error: undefined matrix name.\nError: icost=M)\nSyntax error.\n"},
      {"(mpcov=m)", "Error: mpcov=m\nNo valid matrix name.\nError: mpcov=m)\nSyntax error.\n"},
      {"(sel=A>1)", "Syntax error (-10) in sel expression.\nError: sel=A>1)\nSyntax error.\n"},
      {"(v=A)", "Syntax error or undefined variables.\nError: v=A)\nSyntax error.\n"},
      {"(dfx=a.dat)", "Error: dfx=a.dat)\nSyntax error.\n"},
      {"x", "Error: x\nSyntax error.\n"},
      {"=5", "Error: =5\nSyntax error.\n"},
      {"(n=2)=", "Error: n=2)=\nSyntax error.\n"},
      {"(n=2)x", "Error: n=2)x\nSyntax error.\n"},
  };
  // A failed parse may have filled some targets already, as rr=3,2 does with its first number, so
  // the reset is needed after failures too.
  for (const Row& r : rows) {
    int rc = 0;
    EXPECT_EQ(parse(r.text, 0, 0, &rc), r.out) << r.text;
    EXPECT_EQ(rc, -1) << r.text;
    cmd_reset();
  }
}

TEST_F(ParamsTest, EmptyListAndFallThroughAcrossForms) {
  // Starting at -1 makes the following check for 0 prove that the parse set the result.
  int rc = -1;
  EXPECT_EQ(parse("()", 0, 0, &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(parse("", 0, 0, &rc), "");
  EXPECT_EQ(rc, 0);
  // A pair form whose check fails falls to the single form of the chain.
  parse("(sn=-1,2)", 0, 0, &rc);
  EXPECT_EQ(rc, -1);
  parse("(icost=-1,2)", 0, 0, &rc);
  EXPECT_EQ(rc, -1);
  parse("(icost=2,-1)", 0, 0, &rc);  // single 2 taken, then "-1)" is no item
  EXPECT_EQ(rc, -1);
  // Later forms of a letter are reached behind earlier ones.
  EXPECT_EQ(parse("(mxitl=4,mxcyc=2,msys=1)", 0, 0, &rc), "");
  // Items with a common beginning must not shadow each other: mxitl= has to reach its own field
  // although mxit= is an item as well.
  EXPECT_EQ(min_settings.mxitl, 4);
  EXPECT_EQ(par.mxcyc, 2);
  EXPECT_EQ(par.msys, 1);
}

TEST_F(ParamsTest, NumberListRanges) {
  struct Row {
    const char* text;
    std::vector<double> values;
  };
  // The form first(step)last includes both ends. When the step misses the end, the end is added:
  // 0(2)5 gives 0, 2, 4 and then 5. When it hits the end, the end appears once, as in 1(1)5. The
  // step is written without a sign even for falling lists, so x=5(2)0 gives 5, 3, 1, 0. Single
  // values and ranges may be mixed in one list.
  const Row rows[] = {
      {"(t=0(2)5)", {0, 2, 4, 5}},
      {"(t=1(1)5)", {1, 2, 3, 4, 5}},
      {"(tp=0,1(0.5)2,3)", {0, 1, 1.5, 2, 3}},
      {"(x=5(2)0)", {5, 3, 1, 0}},
      {"(gss=0.2(0.4)1)", {0.2, 0.6, 1.0}},
      {"(qo=0.9,0.5(0.25)0.1)", {0.9, 0.5, 0.25, 0.1}},
  };
  for (const Row& r : rows) {
    int rc = -1;
    EXPECT_EQ(parse(r.text, 0, 0, &rc), "") << r.text;
    // The size is asserted, not just expected, because the loop below indexes r.values by par.t_n
    // and would run past its end if the list were too long.
    ASSERT_EQ(par.t_n, static_cast<int>(r.values.size())) << r.text;
    // The tolerance is needed because steps such as 0.4 or 0.5 minus 0.4 have no exact binary
    // form.
    for (int i = 0; i < par.t_n; i++) EXPECT_NEAR(par.t[i], r.values[i], 1e-12) << r.text;
    cmd_reset();
  }
  int rc = -1;
  // This is the longest range accepted: 0 to 100000 makes 100001 values. One more is refused in
  // ErrorProtocol. Whole numbers of this size are exact in a double, so the last value can be
  // compared without a tolerance.
  EXPECT_EQ(parse("(t=0(1)100000)", 0, 0, &rc), "");
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(par.t_n, 100001);
  EXPECT_EQ(par.t[100000], 100000.0);
}

TEST_F(ParamsTest, FormatsBuiltAfterTheParse) {
  int rc = -1;
  // Even an empty command builds the format strings, so a handler finds usable defaults without
  // any format item.
  parse("", 0, 0, &rc);
  EXPECT_EQ(par.fmtstr, "%lg ");
  EXPECT_EQ(par.tfmt_str, "%10.4f ");
  EXPECT_EQ(par.mfmt_str, "%12.4f ");
  EXPECT_EQ(par.pfmt_str, "%19.11e ");
  EXPECT_EQ(par.pfmt_w, 19);
  EXPECT_EQ(par.nfmt_str, "%4d ");
  // Each item meets a different bound: 12 decimals are cut to the width of 8, the negative width
  // selects exponent notation with width 12, and the integer width of 200 is cut to 99.
  parse("(fmt=8.12,tfmt=-12.4,nfmt=200)", 0, 0, &rc);
  EXPECT_EQ(par.fmtstr, "%8.8f ");
  EXPECT_EQ(par.fmtp, 8);
  EXPECT_EQ(par.tfmt_str, "%12.4e ");
  EXPECT_EQ(par.nfmt_str, "%99d ");
  parse("(fmt=0.3)", 0, 0, &rc);
  pf_default(6, 2);  // a handler's own default replaces the given one
  EXPECT_EQ(par.fmtstr, "%6.2f ");
  // A width of -1 asks for exponent notation, whose width is raised to at least the decimals plus
  // 8. With 3 decimals this gives 11, just as the default pfmt has 19 for 11 decimals.
  pf_tdefault(-1, 3);
  EXPECT_EQ(par.tfmt_str, "%11.3e ");
}

TEST_F(ParamsTest, FormatBuilder) {
  // w and p go in by address and come back corrected; w_after and p_after hold these corrected
  // values.
  struct Row {
    int w, p, minw;
    char sep;
    int mode;
    const char* fmt;
    int w_after, p_after;
  };
  // Mode -1 pads with zeros, 1 adds parentheses and 2 builds a string format. A negative width
  // means exponent notation, and the result is at least p + 8 wide: -3 with 4 decimals becomes 12,
  // and -200 with 150 is first bounded to 99 and 99, then widened to 107. Width 0 with 0 decimals
  // stays free (%lg), whereas 0 with 1 decimal takes the minimum of 6. Mode 2 keeps the sign in w,
  // so -3 returns unchanged although 8 columns are printed.
  const Row rows[] = {
      {0, 0, 0, ' ', 0, "%lg ", 0, 0},
      {0, 0, 0, ',', -1, "%0lg,", 0, 0},
      {0, 0, 0, ' ', 1, "(%g) ", 0, 0},
      {8, 12, 0, ' ', 0, "%8.8f ", 8, 8},
      {150, -3, 0, ' ', 0, "%99.0f ", 99, 0},
      {5, 2, 0, ' ', -1, "%05.2f ", 5, 2},
      {5, 2, 0, ' ', 1, "(%5.2f) ", 5, 2},
      {-12, 4, 0, ' ', 0, "%12.4e ", 12, 4},
      {-3, 4, 0, ' ', 0, "%12.4e ", 12, 4},
      {-10, 2, 0, ' ', -1, "%010.2e ", 10, 2},
      {-200, 150, 0, ' ', 1, "(%107.99e) ", 107, 99},
      {3, 1, 6, ' ', 0, "%6.1f ", 6, 1},
      {-3, 1, 6, ' ', 0, "%9.1e ", 9, 1},
      {0, 1, 6, ' ', 0, "%6.1f ", 6, 1},
      {4, 1, 0, '%', 0, "%4.1f%%", 4, 1},
      {4, 1, 0, '\0', 0, "%4.1f", 4, 1},
      {-3, 0, 8, ' ', 2, "%8s ", -3, 0},
      {-12, 0, 8, '\t', 2, "%12s\t", -12, 0},
      // The most negative int is bounded before it is negated.
      {INT_MIN, 2, 0, ' ', 0, "%99.2e ", 99, 2},
      {INT_MIN, 0, 8, ' ', 2, "%1000s ", -1000, 0},
  };
  for (const Row& r : rows) {
    // Copies are passed because pf_build writes to both, while the row's own values are still
    // needed for the failure text.
    int w = r.w, p = r.p;
    std::string s;
    pf_build(&w, &p, s, r.minw, r.sep, r.mode);
    EXPECT_EQ(s, r.fmt) << r.w << "." << r.p;
    EXPECT_EQ(w, r.w_after) << r.w << "." << r.p;
    EXPECT_EQ(p, r.p_after) << r.w << "." << r.p;
  }
  int w = 0;
  std::string s;
  // A width of 0 is raised to the minimum of 1.
  pf_buildint(&w, s, 1, ' ');
  EXPECT_EQ(s, "%1d ");
  w = 7;
  // A percent sign as separator must be doubled, since the result is itself a printf format and a
  // single one would start a new conversion.
  pf_buildint(&w, s, 1, '%');
  EXPECT_EQ(s, "%7d%%");
  // The built format is used as printf sees it.
  char buf[32];
  // Width 7 puts five blanks before 42, and the doubled sign prints as one.
  std::snprintf(buf, sizeof buf, s.c_str(), 42);
  EXPECT_STREQ(buf, "     42%");
}

TEST_F(ParamsTest, RightHandSidesRead) {
  int rc = -1;
  // The integer is read up to the first character that cannot belong to it, so "abc" is ignored.
  // Text without a leading number, as in =x below, is an error.
  EXPECT_EQ(parse("=12abc", RHS_INT, 1, &rc), "");
  EXPECT_EQ(par.rhs_int, 12);
  EXPECT_EQ(par.rhs_set, 1);
  // A number beyond the range of int is refused, not cut down to fit.
  EXPECT_EQ(parse("=3000000000", RHS_INT, 1, &rc), "Error: =3000000000\nSyntax error.\n");
  EXPECT_EQ(parse("(n=2)=x", RHS_INT, 1, &rc), "Error: n=2)=x\nSyntax error.\n");
  EXPECT_EQ(parse("=1.5,-2", RHS_PAIR, 1, &rc), "");
  EXPECT_EQ(par.rhs_x, 1.5);
  EXPECT_EQ(par.rhs_y, -2);
  EXPECT_EQ(parse("=0(0.5)3", RHS_RANGE, 1, &rc), "");
  EXPECT_EQ(par.rhs_x, 0);
  EXPECT_EQ(par.rhs_step, 0.5);
  EXPECT_EQ(par.rhs_y, 3);
  // Trailing text after the last number is tolerated as for a single integer, but an entry that
  // does not begin with a number makes the whole list fail, as =1,x,3 shows.
  EXPECT_EQ(parse("=1,2,3x", RHS_LIST, 1, &rc), "");
  ASSERT_EQ(par.rhs_list_n, 3);
  EXPECT_EQ(par.rhs_list[2], 3);
  EXPECT_EQ(parse("=1,x,3", RHS_LIST, 1, &rc), "Error: =1,x,3\nSyntax error.\n");
  EXPECT_EQ(parse("(n=1)=a,b(c)", RHS_TEXT, 1, &rc), "");
  EXPECT_STREQ(par.par_text.data(), "a,b(c)");
  // The third argument decides about a missing right-hand side: with 1 it is an error, with 0 the
  // parse succeeds and rhs_set stays 0. The opposite case, a right-hand side given to a command of
  // kind RHS_NONE, is a syntax error.
  EXPECT_EQ(parse("", RHS_INT, 1, &rc), "Error: need right-hand side of command.\n");
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(parse("", RHS_INT, 0, &rc), "");
  EXPECT_EQ(par.rhs_set, 0);
  EXPECT_EQ(parse("=5", RHS_NONE, 0, &rc), "Error: =5\nSyntax error.\n");
  // A names no variable: the compile error and its text.
  EXPECT_EQ(parse("=A+1", RHS_EXPR, 1, &rc),
            "Syntax error (-10) in right-hand side expression.\n"
            "Error type: probably wrong reference to a variable or matrix.\n");
  EXPECT_EQ(rc, -1);
}

TEST_F(ParamsTest, RightHandSideFiles) {
  std::string out = tmpfile("rhs.txt");
  // A file left over from an earlier run with the same process id must not take part in the
  // comparisons below.
  std::remove(out.c_str());
  int rc = -1;
  EXPECT_EQ(parse("=" + out, RHS_OUTFILE, 1, &rc), "");
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(par.rhs_open);
  EXPECT_EQ(std::string(par.rhs_name), out);
  std::fputs("one\n", par.rhs_fp);
  // par owns the stream. The reset closes it and thereby flushes the text, and it clears rhs_fp,
  // so the pointer must not be used afterwards.
  cmd_reset();
  EXPECT_EQ(par.rhs_fp, nullptr);
  // With ap=1 the output is opened for appending, which is why both lines are found afterwards.
  parse("(ap=1)=" + out, RHS_OUTFILE, 1, &rc);
  std::fputs("two\n", par.rhs_fp);
  cmd_reset();
  EXPECT_EQ(slurp(out), "one\ntwo\n");
  parse("=" + out, RHS_INFILE, 1, &rc);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, par.rhs_fp), nullptr);
  EXPECT_STREQ(line, "one\n");
  cmd_reset();
  parse("=" + out, RHS_RAWIN, 1, &rc);
  EXPECT_EQ(std::fgetc(par.rhs_fp), 'o');
  cmd_reset();
  parse("=" + out, RHS_RAWOUT, 1, &rc);  // truncates
  std::fputs("x", par.rhs_fp);
  // C requires a repositioning call between writing and reading on the same stream. That the read
  // then succeeds shows that RHS_RAWOUT opens the file for both directions.
  std::rewind(par.rhs_fp);
  EXPECT_EQ(std::fgetc(par.rhs_fp), 'x');
  cmd_reset();
  EXPECT_EQ(slurp(out), "x");
  EXPECT_EQ(parse("=/nonexistent-dir/x", RHS_OUTFILE, 1, &rc),
            "Error: can't open: /nonexistent-dir/x\n");
  EXPECT_EQ(rc, -1);
  // Names may have up to 120 characters. One more is a syntax error and not a shortened name,
  // which could point to a different file.
  std::string longname(121, 'a');
  EXPECT_EQ(parse("=" + longname, RHS_OUTFILE, 1, &rc),
            "Error: =aaaaaaaaaaaaaaaaaaa ...\nSyntax error.\n");
  std::remove(out.c_str());
}

TEST_F(ParamsTest, FileParameters) {
  std::string f1 = tmpfile("df.dat"), f2 = tmpfile("pres.dat"), f3 = tmpfile("df2.dat");
  {
    // The unnamed stream is destroyed at the end of the statement, so the text is in the file
    // before the parser opens it.
    std::ofstream(f1) << "old\n";
    std::ofstream(f2) << "res\n";
  }
  int rc = -1;
  // A trailing "a" in the item name asks for appending, and a digit is stored plus one: df1a gives
  // par.df 2, presa without a digit gives par.pres 1, and prot2 further down gives 3. The ap=0 in
  // the same command does not cancel the appending.
  EXPECT_EQ(parse("(df1a=" + f1 + ",presa=" + f2 + ",ap=0)", 0, 0, &rc), "");
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(par.df, 2);
  EXPECT_EQ(par.pres, 1);
  std::fputs("new\n", par.df_fp);
  std::fputs("more\n", par.pres_fp);
  // Both streams are closed here; before that the new lines could still sit in their buffers.
  cmd_reset();
  EXPECT_EQ(slurp(f1), "old\nnew\n");
  EXPECT_EQ(slurp(f2), "res\nmore\n");
  // ap= appends only to a right-hand-side file; a parameter file is new.
  parse("(ap=1,prot2=" + f1 + ")", 0, 0, &rc);
  EXPECT_EQ(par.prot, 3);
  cmd_reset();
  // The file held two lines. Opening it through prot2 without "a" emptied it, although nothing was
  // written and ap=1 was given.
  EXPECT_EQ(slurp(f1), "");
  // A repeated file parameter closes the first file.
  parse("(df=" + f1 + ",df=" + f3 + ")", 0, 0, &rc);
  EXPECT_EQ(std::string(par.df_name), f3);
  std::fputs("b\n", par.df_fp);
  cmd_reset();
  EXPECT_EQ(slurp(f3), "b\n");
  // Input files, the pfn expression, dvar and arcd options.
  EXPECT_EQ(parse("(if(drop)=" + f3 + ",if1=" + f3 + ")", 0, 0, &rc), "");
  EXPECT_EQ(par.if_par, 2);
  EXPECT_EQ(par.if_set, 1);
  EXPECT_EQ(par.if1, 1);
  cmd_reset();
  EXPECT_EQ(par.if_par, 0);
  // The expression in parentheses raises pfn to 2 and is kept as text in par_text, without its
  // parentheses.
  EXPECT_EQ(parse("(pfn(x*2)=" + f1 + ")", 0, 0, &rc), "");
  EXPECT_EQ(par.pfn, 2);
  EXPECT_STREQ(par.par_text.data(), "x*2");
  cmd_reset();
  // The commas inside dvar(...) separate its options and not the items of the command. A parameter
  // given with a variable name gets kind 2 and keeps the name beside its number.
  EXPECT_EQ(parse("(dvar(fn=2,p(AGE)=3)=" + f1 + ")", 0, 0, &rc), "");
  EXPECT_EQ(par.dvar_fn, 2);
  ASSERT_EQ(par.dvar_plist_n, 1);
  EXPECT_STREQ(&par.dvar_pname[0], "AGE");
  EXPECT_EQ(par.dvar_pkind[0], 2);
  EXPECT_EQ(par.dvar_pnum[0], 3);
  cmd_reset();
  // The options p= and pn= are refused when given together.
  parse("(dvar(p=1,pn=2)=" + f1 + ")", 0, 0, &rc);
  EXPECT_EQ(rc, -1);
  cmd_reset();
  EXPECT_EQ(parse("(arcd(zoo=z.zoo,vdf=v.vdf)=" + f1 + ")", 0, 0, &rc), "");
  EXPECT_STREQ(par.arcd_zoo, "z.zoo");
  EXPECT_EQ(par.arcd_vdf_set, 1);
  cmd_reset();
  EXPECT_EQ(par.arcd_zoo_set, 0);
  // Merge files with their four numbers.
  EXPECT_EQ(parse("(mf=" + f1 + "[1,2,3,4]," + f3 + "[5,6,7,8],n=2)", 0, 0, &rc), "");
  ASSERT_EQ(par.mf_n, 2);
  EXPECT_EQ(par.mf_i4[1], 8);
  EXPECT_EQ(par.n, 2);
  cmd_reset();
  std::string many = "(mf=";
  for (int i = 0; i < 51; i++) many += (i ? "," : "") + f1 + "[1,2,3,4]";
  // The first 43 characters are exactly the first message with its line end. The rest is left out
  // of the comparison because an echoed item may contain the path of the temporary directory,
  // which varies.
  EXPECT_EQ(parse(many + ")", 0, 0, &rc).substr(0, 43),
            "Error: exceeded max number of merge files.\n");
  EXPECT_EQ(rc, -1);
  cmd_reset();
  // Even after a list that failed at its limit, the reset leaves no entries behind.
  EXPECT_EQ(par.mf_n, 0);
  EXPECT_EQ(parse("(ppar=/nonexistent-dir/p)", 0, 0, &rc),
            "Error: can't open: /nonexistent-dir/p\nError: ppar=/nonexistent-di ...\nSyntax error.\n");
  // The field stays 0 when the file cannot be opened, so a handler testing it does not write to a
  // missing stream.
  EXPECT_EQ(par.ppar, 0);
  std::string longname(121, 'b');
  parse("(df=" + longname + ")", 0, 0, &rc);
  EXPECT_EQ(rc, -1);
  std::remove(f1.c_str());
  std::remove(f2.c_str());
  std::remove(f3.c_str());
}

TEST_F(ParamsTest, ResetLeavesNothingAndRestoresDefaults) {
  install_fake_vars();
  std::string f = tmpfile("reset.dat");
  // The balance is compared with this starting value and not with zero, since memory may already
  // be in use before the command.
  std::int64_t before = mem_current;
  min_settings.mxit = 77;
  int rc = -1;
  // The command fills many different kinds of target at once: variable and number lists, strings,
  // texts, formats and an open file. An item that gains storage of its own belongs in here, or a
  // reset that forgets it goes unnoticed.
  std::string text = "(v=A,(B),grp=C,t=1,2,cn=1,ps=[1],xp=1,box=0,1,mod=X,fmt1=3,fn=f,str=s,"
                     "sm=[q],rc=1[1],df=" + f + ",n=9,fs=1,tolbc=0.5,mxit=3,sepc=;,fmt=3.1)";
  EXPECT_EQ(parse(text, RHS_LIST, 0, &rc), "");
  ASSERT_EQ(rc, 0);
  // Without this check the equality after the reset would also hold if the command had allocated
  // nothing.
  EXPECT_GT(mem_current, before);
  // Work arrays are released by the same reset, which wk_totalcount confirms below.
  ASSERT_EQ(wk_d3_alloc(100), 0);
  cmd_reset();
  EXPECT_EQ(mem_current, before);
  EXPECT_EQ(wk_totalcount(), 0);
  EXPECT_EQ(par.df_fp, nullptr);
  EXPECT_EQ(par.df, 0);
  EXPECT_EQ(par.v_n + par.v_lagn + par.grp_n + par.t_n + par.cn_n + par.ps_n + par.xp +
                par.box_n + par.mod_n + par.fmtk_n[1] + par.fn_n,
            0);
  EXPECT_EQ(par.v.size() + par.t.size() + par.par_str[PS_STR].size() + par.par_text.size(), 0u);
  // An empty command is parsed before the comparison because the parse also builds the formats.
  // That is why pfmt_w is expected at its corrected value.
  parse("", 0, 0, &rc);
  // The expected values come from a fresh object, so a changed default needs no change in the
  // comparisons that use it.
  const ParamScalars defaults;
  EXPECT_EQ(par.n, defaults.n);
  EXPECT_EQ(par.fs, 2);
  EXPECT_EQ(par.sepc, ' ');
  EXPECT_EQ(par.fmtw, 0);
  EXPECT_EQ(par.fmtset, 0);
  EXPECT_EQ(par.noc, 1000);
  EXPECT_EQ(par.pfmt_w, 19);  // corrected in place by the format builder
  EXPECT_EQ(std::memcmp(&par.dm, &defaults.dm, sizeof defaults.dm), 0);
  // The minimiser settings and the kept tolerances survive.
  EXPECT_EQ(min_settings.mxit, 3);
  EXPECT_EQ(par_keep.tolbc, 0.5);
  // cmd_reset keeps these tolerances on purpose, as the check above shows, so the test has to
  // restore them itself or 0.5 would reach later tests.
  par_keep = ParamKeep{};
  std::remove(f.c_str());
}

TEST_F(ParamsTest, VariableListsThroughTheListParser) {
  install_fake_vars();
  int rc = -1;
  // Plain and bracketed entries are separated: A and C go to v as 0 and 2, while (B) arrives from
  // the hook as -2 and is stored in v_lag as slot 1.
  EXPECT_EQ(parse("(v=A,(B),C,n=2)", 0, 0, &rc), "");
  ASSERT_EQ(par.v_n, 2);
  EXPECT_EQ(par.v[1], 2);
  ASSERT_EQ(par.v_lagn, 1);
  EXPECT_EQ(par.v_lag[0], 1);
  EXPECT_EQ(par.v_namew, 6);  // COHORT
  // An episode variable in the list only causes a warning, and the item still takes effect.
  // Brackets in grp= are an error.
  EXPECT_EQ(parse("(keep=A,E)", 0, 0, &rc), "Warning: varlist contains type 5 variables.\n");
  EXPECT_EQ(par.keep, 1);
  EXPECT_EQ(parse("(grp=A,(B))", 0, 0, &rc),
            "Error: varlist must not contain brackets.\nError: grp=A,(B))\nSyntax error.\n");
  EXPECT_EQ(parse("=A,C", RHS_VLIST, 1, &rc), "");
  EXPECT_EQ(par.v_n, 2);
  EXPECT_EQ(parse("=A,C;", RHS_VLIST, 1, &rc), "Error: =A,C;\nSyntax error.\n");
  // Single variables are looked up by their full name through varfind, not by the letters of the
  // list parser.
  EXPECT_EQ(parse("(id=AGE,tf=COHORT)", 0, 0, &rc), "");
  EXPECT_EQ(par.id, 0);
  EXPECT_EQ(par.tf, 2);
  par_hooks.mxcheck = [](const char* n, int) { return n[0] >= 'A' && n[0] <= 'Z' ? 0 : -1; };
  // The v= inside the parentheses fills a list belonging to mpgrad. Its name width is 3, from AGE
  // and BB.
  EXPECT_EQ(parse("(mpgrad(v=A,B)=G,mdef=M1)", 0, 0, &rc), "");
  EXPECT_STREQ(par.mpgrad, "G");
  EXPECT_EQ(par.mpgrad_set, 1);
  EXPECT_EQ(par.mpgrad_vn, 2);
  EXPECT_EQ(par.mpgrad_v_namew, 3);
  EXPECT_STREQ(par.mdef_name, "M1");
}

// Right-hand sides 9, 11, 12 and sel= through fake compiler hooks.
int fake_code[3] = {7, 8, 9};
// The compile hook returns pointers to these arrays, so they have to outlive the call.
double fake_val[3] = {1.5, 2.5, 3.5};
int fake_idx[3] = {4, 5, 6};
std::string fake_compiled;

TEST_F(ParamsTest, ExpressionsThroughFakeHooks) {
  // The first character steers the fake: "!" reports success with no code, "?" returns error -7,
  // and other text yields three entries. The text is recorded to show which part of the command
  // reached the compiler; for sel=A<3,n=2 it is A<3.
  par_hooks.compile = [](const char* t, int, int* n, const int** c, const double** v,
                         const int** i) {
    fake_compiled = t;
    *c = fake_code;
    *v = fake_val;
    *i = fake_idx;
    *n = t[0] == '!' ? 0 : 3;
    return t[0] == '?' ? -7 : 0;
  };
  par_hooks.cerror = [](int c) { msg_print("Error type: %d.\n", c); };
  int rc = -1;
  EXPECT_EQ(parse("(sel=A<3,n=2)", 0, 0, &rc), "");
  EXPECT_EQ(fake_compiled, "A<3");
  ASSERT_EQ(par.sel_n, 3);
  EXPECT_EQ(par.sel_code[2], 9);
  EXPECT_EQ(par.sel_val[0], 1.5);
  EXPECT_EQ(par.sel_idx[1], 5);
  EXPECT_EQ(par.n, 2);
  // Success with an empty result also counts as an error and is reported with code 0.
  EXPECT_EQ(parse("(sel=!)", 0, 0, &rc), "Syntax error (0) in sel expression.\nError: sel=!)\nSyntax error.\n");
  EXPECT_EQ(parse("=B*2", RHS_EXPR, 1, &rc), "");
  EXPECT_EQ(fake_compiled, "B*2");
  EXPECT_EQ(parse("=?", RHS_EXPR, 1, &rc),
            "Syntax error (-7) in right-hand side expression.\nError type: -7.\n");
  // For code 0 no "Error type" line follows, unlike the -7 above.
  EXPECT_EQ(parse("=!", RHS_EXPR, 1, &rc), "Syntax error (0) in right-hand side expression.\n");
  // A static variable can be written by the lambda without a capture.
  static int iv_seen = -1;
  par_hooks.ufdefine = [](const char* t, int flag, int* out, int iv) {
    // Calls with flag 0 are answered without recording anything, so iv_seen and the type come from
    // calls with another flag.
    if (flag == 0) return 0;
    iv_seen = iv;
    *out = 2;
    return t[0] == 'x' ? -1 : 0;
  };
  EXPECT_EQ(parse("=f(x)=x", RHS_FUNC, 1, &rc), "");
  EXPECT_EQ(par.fn_type5, 2);
  EXPECT_EQ(iv_seen, 0);
  EXPECT_EQ(parse("=f(x)=x", RHS_FUNCIV, 1, &rc), "");
  EXPECT_EQ(iv_seen, 1);
  EXPECT_EQ(parse("=xx", RHS_FUNC, 1, &rc), "");
  // The output is empty because the fake hook prints nothing when it fails; the failure shows only
  // in the return code.
  EXPECT_EQ(rc, -1);
}

TEST_F(ParamsTest, ItemParsersLeavePositionBehindTheirValue) {
  int out = -1;
  const char* t = "1,2(1)4,x=3";
  // The range supplies 2, 3 and 4 after the 1. The list ends at the second comma since no number
  // follows it, and that comma stays unread.
  const char* e = par_numlist(t, &out, 1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(e - t, 7);  // at the ',' before x=3
  EXPECT_EQ(par.t_n, 4);
  const char* c = "3,4)";
  e = par_cn(c, &out);
  EXPECT_EQ(*e, ')');
  // 120 characters and the terminating zero.
  char path[121];
  const char* f = "=abc,d";
  // The text is passed with its "=", which is skipped and does not become part of the name.
  e = par_fname(f, path, &out);
  EXPECT_STREQ(path, "abc");
  EXPECT_EQ(*e, ',');
  // The item parsers were called directly and stored into par, so their lists have to be released
  // here.
  cmd_reset();
}

}  // namespace
