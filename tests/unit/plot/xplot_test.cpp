// The x-plot family: fitted default files, groups, file columns, function
// graphs and frequency plots.  Axis ends and ticks worked out by hand from
// the rules: the range / 5 picks the power of ten of the ticks, the ends
// are rounded to it and widened by one step when they lie on a tick.
#include "plot_fixture.h"
#include "plot/xplot.h"
#include <fstream>

namespace {

class XPlotTest : public PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // "xplot.ps" is written here
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    PlotTest::TearDown();
    xp_alloc(0);
  }
  std::filesystem::path cwd_;
};

TEST_F(XPlotTest, FittedAxesAndGroups) {
  data("nvar(noc=45,X=case+2,Y=case,G=floor(case/15))");
  std::string out = run({"xplot(fs=2)=X,Y,G"});
  EXPECT_TRUE(contains(out, "Number of groups: 4  [ 0 1 2 3]\n"));
  EXPECT_TRUE(contains(out, "X Min 3  Max 47\n"));
  // x 3 ... 47: step 1, ends 2 and 48; (48 - 2) / 1 > 20: ticks every 10.
  EXPECT_TRUE(contains(out, "User coordinates X axis: 2,48\n"));
  std::string p = path("xplot.ps");
  for (int v : {2, 12, 22, 32, 42}) {
    char rec[64];
    std::snprintf(rec, sizeof rec, "%%#text: %5.2lf", 340.2 * (v - 2) / 46);
    bool found = false;
    for (const std::string& l : lines(p)) found = found || (l.compare(0, std::strlen(rec), rec) == 0 && l.substr(l.rfind(' ') + 1) == std::to_string(v));
    EXPECT_TRUE(found) << v;
  }
  EXPECT_TRUE(has_line(p, "%#4: xplot(fs=2)=X,Y,G [group 3]"));
  // A range that misses the data draws nothing and is no failure.
  run({"psetup(pxa=100,200,pya=0,1)"});
  out = run({"xplot=X,Y"});
  EXPECT_TRUE(contains(out, "Empty intersection with current coordinates.\n"));
  run({"psclose"});
  expect_renders(p);
  Page pg = render(p);
  if (pg.w == 0) return;
  // The major tick at 12: x = 150 + 340.2 * 10 / 46, 1.8 mm below the axis.
  EXPECT_LT(std::min(pg.at(223.96, 457), pg.at(223.46, 457)), 128);
  EXPECT_EQ(pg.at(226.5, 457), 255);
}

TEST_F(XPlotTest, AtMostOneHundredGroups) {
  data("nvar(noc=150,X=case,Y=case,G=case)");
  std::string out = run({"xplot=X,Y,G", "psclose"});
  EXPECT_TRUE(contains(out, "Warning: exceeded max number of groups.\n"));
  std::string p = path("xplot.ps");
  EXPECT_TRUE(has_line(p, "%#100: xplot=X,Y,G [group 100]"));
  EXPECT_FALSE(has_line(p, "%#101: xplot=X,Y,G [group 101]"));
}

TEST_F(XPlotTest, FileColumns) {
  std::ofstream("g.dat") << "1 2 1\n2 3 2\n# comment\n\n3 1 1\n";
  std::string out = run({"xplotf(gn=3)=g.dat"});
  EXPECT_TRUE(contains(out, "Number of groups: 3  [ 1 2 1]\n"));
  out = run({"xplotf(cn=1,2,3,opt=2)=g.dat", "psclose"});
  EXPECT_TRUE(contains(out, "Line plot. File: g.dat  Columns: 1 2 3\nNumber of groups: 2  [ 1 2]\n"));
  std::string p = path("xplot.ps");
  EXPECT_TRUE(has_line(p, "%#5: xplotf(cn=1,2,3,opt=2)=g.dat [group 2]"));
  expect_renders(p);
  // A record longer than any read buffer stays one record.
  std::string longline = "4 5";
  for (int i = 0; i < 3000; i++) longline += " 7";
  std::ofstream("long.dat") << "1 2\n" << longline << "\n";
  out = run({"xplotf=long.dat", "psclose"});
  EXPECT_TRUE(contains(out, "Number of groups: 1  [ 1]\nX Min 1  Max 4\n"));
  std::ofstream("bad.dat") << "1 2\n3 x\n";
  std::ofstream("none.dat") << "# nothing\n";
  EXPECT_TRUE(contains(run({"xplotf=bad.dat"}), "Error: can't read c2 in record 2.\n"));
  EXPECT_TRUE(contains(run({"xplotf=none.dat"}), "Error: file contains no data records.\n"));
  EXPECT_TRUE(contains(run({"xplotf(cn=1)=g.dat"}), "Error: need at least two columns.\n"));
  EXPECT_TRUE(contains(run({"xplotf(cn=1,2,3,gn=3)=g.dat"}), "Error: cn must provide exactly two columns.\n"));
}

TEST_F(XPlotTest, FunctionsAndFrequencies) {
  // Without rx= and without a file: 1 ... 10 with 201 points.
  std::string out = run({"xf=fn=x"});
  EXPECT_TRUE(contains(out, "\nX Min 1  Max 10\nY Min 1  Max 10\n"));
  std::string p = path("xplot.ps");
  int pts = 0;
  bool in = false;
  for (const std::string& l : lines(p)) {
    in = in || l == "%#1: xf=fn=x";
    if (in && l.size() > 2 && (l.substr(l.size() - 2) == " l" || l.substr(l.size() - 2) == " m")) pts++;
  }
  run({"psclose"});
  // The object: the clip path (4 points) and the 201 points of the graph.
  EXPECT_EQ(pts, 4 + 201);
  expect_renders(p);
  data("nvar(noc=4,A=case,B=case/2)");
  run({"xdens(opt=2)=A"});
  EXPECT_EQ(ps_out_state.ps_state, 2);
  // A variable with values that are not whole: the open file stays.
  out = run({"xdens=B"});
  EXPECT_TRUE(contains(out, "Error: B has values that are not whole numbers.\n"));
  EXPECT_EQ(ps_out_state.ps_state, 2);
  EXPECT_TRUE(has_line(p, "%#1: xdens(opt=2)=A [A]"));
  run({"psclose"});
  expect_renders(p);
}

}  // namespace

namespace {

TEST_F(XPlotTest, HullsOfGroups) {
  EXPECT_TRUE(contains(run({"xconh"}), "Error: no current scatter plot.\n"));
  // Group 1: a square with its centre; group 2: a triangle; group 3: one
  // point.
  std::ofstream("h.dat") << "0 0 1\n4 0 1\n4 4 1\n0 4 1\n2 2 1\n1 1 2\n3 1 2\n2 3 2\n5 5 3\n";
  run({"xplotf(gn=3)=h.dat"});
  std::string out = run({"xconh"});
  EXPECT_TRUE(contains(out, "Adding 3 convex hull(s).\n"));
  std::string p = path("xplot.ps");
  // Data 0 ... 5: range / 5 = 1 lies between 10^-1 and 10^0, so the ends
  // are -0.1 and 5.1 (both on ticks, widened by a step).  The square's
  // corners counter-clockwise from the successor of (4, 4).
  auto X = [](double v) { return 340.2 * (v + 0.1) / 5.2; };
  auto Y = [](double v) { return 226.8 * (v + 0.1) / 5.2; };
  char want[4][40];
  double cx[4] = {0, 0, 4, 4}, cy[4] = {4, 0, 0, 4};
  for (int k = 0; k < 4; k++)
    std::snprintf(want[k], sizeof want[k], "%5.2lf %5.2lf %s", X(cx[k]), Y(cy[k]), k == 0 ? "m" : "l");
  auto l = lines(p);
  auto at = std::find(l.begin(), l.end(), "%#4: xconh [group 1]");
  ASSERT_NE(at, l.end());
  auto m = std::find(at, l.end(), std::string(want[0]));
  ASSERT_NE(m, l.end());
  for (int k = 1; k < 4; k++) EXPECT_EQ(*(m + k), want[k]);
  // Line types 1, 2, 3 for the three groups; the one-point group is a path
  // to itself.
  EXPECT_TRUE(has_line(p, "[1 2] 0 setdash"));
  EXPECT_TRUE(has_line(p, "[1 3] 0 setdash"));
  run({"xconh(lt=4)"});
  EXPECT_EQ(count_lines(p, "[1 5] 0 setdash"), 3);
  run({"psclose"});
  expect_renders(p);
  // The scatter plot outlives its file when xopen fails after closing it:
  // no drawing into a closed file.
  std::ofstream("foreign.ps") << "%!PS\n";
  run({"xplotf(gn=3)=h.dat", "xopen=foreign.ps"});
  EXPECT_EQ(ps_out_state.ps_state, 0);
  EXPECT_TRUE(contains(run({"xconh"}), "Error: need PostScript output file and coordinates.\n"));
}

}  // namespace

namespace {

TEST_F(XPlotTest, RegressionLinesOfGroups) {
  EXPECT_TRUE(contains(run({"xreg"}), "Error: no current scatter plot.\n"));
  // x 0 ... 7, y 1 3 2 5 4 7 5 8; a second group with one x only.
  std::ofstream("r.dat") << "0 1 1\n1 3 1\n2 2 1\n3 5 1\n4 4 1\n5 7 1\n6 5 1\n7 8 1\n3 2 2\n3 4 2\n";
  run({"xplotf(gn=3)=r.dat"});
  // The axes run from -1 to 8 and from 0 to 9: a unit is 37.8 points along
  // x and 25.2 along y.
  std::string out = run({"xreg=2", "xreg=3", "xreg", "xreg(sig=0.3)=1"});
  // numpy.polyfit(x, y, 1): beta 0.869048, alpha 1.33333; the group of one
  // x is skipped without a word.
  EXPECT_TRUE(contains(out, "Least squares regression.\nGroup   1 : rank=2  alpha=1.33333  beta=0.869048"));
  EXPECT_FALSE(contains(out, "Group   2"));
  std::string p = path("xplot.ps");
  EXPECT_TRUE(has_line(p, "37.80 33.60 m"));  // (0, 1.3333)
  // An L1 line: scipy.optimize.linprog of the absolute residuals gives
  // alpha 1, beta 1 with the sum 7.
  EXPECT_TRUE(contains(out, "L1 norm regression.\nGroup   1 : rank=2  alpha=1  beta=1  sum of residuals=7\n"));
  // R: lowess(x, y, f = 0.5, iter = 2, delta = 0)$y[1] = 1.3478905623.
  EXPECT_TRUE(contains(out, "Lowess.\nGroup   1 : sigma=0.5\n"));
  EXPECT_TRUE(has_line(p, "37.80 33.97 m"));
  EXPECT_TRUE(contains(out, "sigma=0.3\n"));
  run({"psclose"});
  expect_renders(p);
}

}  // namespace
