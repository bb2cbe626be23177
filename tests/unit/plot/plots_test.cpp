// The plot commands that draw data and functions: line and point plots,
// function graphs, histograms, hulls and smooth curves, circles, arcs and
// contours.  Page coordinates are worked out by hand from the mapping
// 2.835 * length * (v - min) / range; the standard system is 0 ... 10 by
// 0 ... 5 on 120 x 80 mm, so x = 1 is 34.02 points and y = 1 is 45.36.
#include "plot_fixture.h"
#include <algorithm>
#include <cmath>
#include <fstream>

namespace {


int count_prefix(const std::string& p, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : PlotTest::lines(p))
    if (l.compare(0, prefix.size(), prefix) == 0) n++;
  return n;
}

// The lines after the object line "%#k: ..." up to the next object line.
std::vector<std::string> object(const std::string& p, int k) {
  std::vector<std::string> out;
  bool in = false;
  std::string head = "%#" + std::to_string(k) + ": ";
  for (const std::string& l : PlotTest::lines(p)) {
    if (l.compare(0, 2, "%#") == 0 && l.size() > 2 && std::isdigit(static_cast<unsigned char>(l[2]))) {
      if (in) break;
      in = l.compare(0, head.size(), head) == 0;
      continue;
    }
    if (in) out.push_back(l);
  }
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& l) {
  return std::find(v.begin(), v.end(), l) != v.end();
}

TEST_F(PlotTest, PolylinesStepsAreasAndArrows) {
  std::string p = open("lines.ps");
  std::string out = run({"plotp=1,2", "plotp=1,2,3,4,5", "plotp(dir=1)=0,0,1,1", "plotp(dir=2)=0,0,1,1",
                         "plotp(lw=0,s=5)=1,1,2,2", "plotp(gs=0.8,lw=0)=1,1,2,2", "plotp(a=1,0)=0,0,1,1",
                         "plotp(a=1,1)=0,0,1,1,1,1", "plotp(a=2,1,r=1)=0,0,1,1,2,1", "psclose"});
  EXPECT_EQ(std::count(out.begin(), out.end(), 'E'), 2);  // two "Error: need even number of points."
  EXPECT_TRUE(contains(out, "Error: need even number of points.\n"));
  auto o1 = object(p, 1);  // dir=1: (0,0) to (1,0) to (1,1)
  EXPECT_TRUE(has(o1, " 0.00  0.00 m"));
  EXPECT_TRUE(has(o1, "34.02  0.00 l"));
  EXPECT_TRUE(has(o1, "34.02 45.36 l"));
  auto o2 = object(p, 2);  // dir=2: (0,0) to (0,1) to (1,1)
  EXPECT_TRUE(has(o2, " 0.00 45.36 l"));
  auto o3 = object(p, 3);  // only the two filled circles
  EXPECT_EQ(std::count_if(o3.begin(), o3.end(), [](const std::string& l) { return l.find("circle fill") != std::string::npos; }), 2);
  EXPECT_FALSE(has(o3, "stroke"));
  auto o4 = object(p, 4);  // the area from the lower edge below the first point
  EXPECT_TRUE(has(o4, "34.02  0.00 m"));
  EXPECT_TRUE(has(o4, "68.04  0.00 l"));
  EXPECT_TRUE(has(o4, "newpath"));
  EXPECT_FALSE(has(object(p, 5), "atan"));  // a=1,0: no head
  EXPECT_FALSE(has(object(p, 6), "atan"));  // the last segment has no length
  auto o7 = object(p, 7);
  EXPECT_TRUE(has(o7, "atan"));
  EXPECT_TRUE(has(o7, " 0.00 34.02"));  // dy dx of the last segment
  EXPECT_TRUE(has(o7, "0 -45.36 rl 0 45.36 rl"));
  expect_renders(p);
}

TEST_F(PlotTest, DataPlotsFollowTheSelection) {
  data("nvar(noc=10,X=case,Y=case/2)");
  std::string p = open("data.ps");
  run({"plot(s=5,sel=gt(X,5),gs=0.5)=X,Y", "plotm=X,Y,Y,X", "psclose"});
  auto o1 = object(p, 1);
  // Cases 6 ... 10 only, in every pass: five symbols, x from 6.
  EXPECT_EQ(std::count_if(o1.begin(), o1.end(), [](const std::string& l) { return l.compare(0, 9, "%#symbol:") == 0; }), 5);
  EXPECT_TRUE(has(o1, "204.12  0.00 m"));  // the area starts under x = 6
  EXPECT_FALSE(has(o1, "170.10 113.40 l"));  // case 5 is left out
  for (int k = 1; k <= 10; k++)
    EXPECT_TRUE(has_line(p, "%#" + std::to_string(k + 1) + ": plotm=X,Y,Y,X [case " + std::to_string(k) + "]"));
  expect_renders(p);
}

TEST_F(PlotTest, DataPlotsNeedTwoCases) {
  data("nvar(noc=1,X=case)");
  open("one.ps");
  for (const char* c : {"plot=X,X", "plots=X,X", "plotch=X,X"})
    EXPECT_TRUE(contains(run({c}), "Error: need at least two cases.\n")) << c;
}

TEST_F(PlotTest, FunctionGraphs) {
  std::string p = open("fn.ps");
  auto size = [&] { return std::filesystem::file_size(p); };
  std::string out = run({"plotf(rx=0(0.3)1)=fn=x", "plotf2=fn=x^2", "plotf(gs=0.5,rx=1(1)3)=fn=x"});
  // rx=0(0.3)1: points at 0, 0.3, 0.6, 0.9 and 1 (moved onto the end).
  auto o1 = object(p, 1);
  EXPECT_EQ(std::count_if(o1.begin(), o1.end(), [](const std::string& l) { return l.size() > 2 && l.substr(l.size() - 2) == " l"; }), 3 + 5);  // clip path and points
  EXPECT_TRUE(has(o1, "34.02 45.36 l"));
  EXPECT_TRUE(has(o1, "30.62 40.82 l"));  // 0.9 (0.9000000358 in single precision)
  // The second derivative of x^2 is 2 everywhere: y = 90.72.
  auto o2 = object(p, 2);
  EXPECT_TRUE(has(o2, " 0.00 90.72 l"));
  EXPECT_TRUE(has(o2, "340.20 90.72 l"));
  // The gray area runs along ymin from the last x back to the first.
  auto o3 = object(p, 3);
  EXPECT_TRUE(has(o3, "102.06  0.00 l"));
  EXPECT_TRUE(has(o3, "34.02  0.00 l"));
  auto before = size();
  out = run({"plotf=fn=x+y", "plotf(rx=0(1e-50)1)=fn=x", "plotf(rx=0(1)10)=fn=log(x-5)"});
  EXPECT_TRUE(contains(out, "Error: there must be exactly one function argument.\n"));
  EXPECT_TRUE(contains(out, "plotf(rx=0(1e-50)1)=fn=x\n\nFunction definition:\nfn      = x\nSyntax error.\n"));
  EXPECT_TRUE(contains(out, "Can't evaluate function or derivatives.\n"));
  EXPECT_EQ(size(), before);  // none of them wrote anything
  // Single-precision steps that do not advance still end.
  out = run({"plotf(rx=1e8(1)100000050)=fn=x", "psclose"});
  expect_renders(p);
}

TEST_F(PlotTest, HistogramClassesAndTable) {
  // 1 ... 20 over the classes 0, 5, 10, 15, 20.  Closed on the right (s=1):
  // 5 values in each class, density 5 / (20 * 5) = 0.05; closed on the left:
  // 4, 5, 5, 6 (20 falls into the last class), densities 0.04 ... 0.06, as
  // R's hist(x, breaks, right = TRUE/FALSE, include.lowest = TRUE) gives.
  data("nvar(noc=20,X=case,Z=0)");
  std::string p = open("hist.ps", "psetup(pxa=0,20,pya=0,1)");
  std::string t1 = path("h1.dat"), t0 = path("h0.dat");
  run({"ploth(x=0,5,10,15,20,s=1,df=" + t1 + ")=X", "ploth(x=0,5,10,15,20,dscal=100,df=" + t0 + ")=X"});
  auto l1 = lines(t1), l0 = lines(t0);
  ASSERT_EQ(l1.size(), 5u);
  EXPECT_EQ(l1[0], "# Frequency distribution: X");
  EXPECT_EQ(l1[1], "    0.0000     5.0000     5.0000     0.2500     0.0500 ");
  ASSERT_EQ(l0.size(), 6u);
  EXPECT_EQ(l0[1], "# Scaling factor: 100");
  EXPECT_EQ(l0[2], "    0.0000     5.0000     4.0000     0.2000     4.0000 ");
  EXPECT_EQ(l0[5], "   15.0000    20.0000     6.0000     0.3000     6.0000 ");
  // Inner class lines at 5, 10, 15 (x = 85.05 points per class width).
  EXPECT_TRUE(has(object(p, 1), "85.05  0.00 m"));
  std::string out = run({"ploth(x=0,5,10,15,20,w=Z)=X", "ploth=X", "ploth(x=0,10,10)=X",
                         "ploth(x=2,20)=X", "ploth(x=0,5)=X", "ploth(x=0,20)=X,X"});
  EXPECT_TRUE(contains(out, "Error: sum of weights is zero.\n"));
  EXPECT_TRUE(contains(out, "Error: need classes defined with x parameter.\n"));
  EXPECT_TRUE(contains(out, "Error: need non-empty classes.\n"));
  EXPECT_TRUE(contains(out, "Error: value in case 1 is 1 (less than 2)\n"));
  EXPECT_TRUE(contains(out, "Error: value in case 6 is 6 (greater than 5)\n"));
  EXPECT_TRUE(contains(out, "Error: there must be exactly one variable name.\n"));
  EXPECT_FALSE(has_line(p, "%#3: ploth(x=0,5,10,15,20,w=Z)=X"));
  // One boundary: no class; the base line only.
  data("nvar(noc=3,C=5)");
  out = run({"ploth(x=5)=C", "psclose"});
  auto o = object(p, 3);
  EXPECT_TRUE(has(o, "85.05  0.00 m"));
  EXPECT_TRUE(has(o, "85.05  0.00 l"));
  expect_renders(p);
}

TEST_F(PlotTest, HullPolygonAndSmoothedHull) {
  std::string d = path("pts.dat");
  std::ofstream(d) << "0 0\n2 0\n2 2\n0 2\n1 1\n1 0.5\n1 0\n";
  data("nvar(dfile=" + d + ",X=c1,Y=c2)");
  std::string p = open("hull.ps", "psetup(pxa=0,2,pya=0,2)");
  std::string out = run({"plotch(s=5)=X,Y", "plotch(ns=10,ic=2)=X,Y", "plotch(sel=gt(X,5))=X,Y",
                         "plotch(ns=10,sel=eq(X,1),sel=eq(Y,1))=X,Y"});
  // The corners counter-clockwise from the successor of the upper right one
  // (2, 2): (0, 2), (0, 0), (2, 0), (2, 2) and back.  The midpoint (1, 0) of
  // an edge and the inner points are no corners.
  auto o1 = object(p, 1);
  std::vector<std::string> want = {" 0.00 226.80 m", " 0.00  0.00 l", "340.20  0.00 l",
                                   "340.20 226.80 l", " 0.00 226.80 l"};
  auto at = std::search(o1.begin(), o1.end(), want.begin(), want.end());
  EXPECT_NE(at, o1.end());
  EXPECT_EQ(std::count_if(o1.begin(), o1.end(), [](const std::string& l) { return l.compare(0, 9, "%#symbol:") == 0; }), 7);
  // Smoothed: 4 corners * 10 + 1 points.
  auto o2 = object(p, 2);
  EXPECT_EQ(std::count_if(o2.begin(), o2.end(), [](const std::string& l) { return l.size() > 2 && l.substr(l.size() - 2) == " l"; }), 3 + 40);
  EXPECT_TRUE(contains(out, "Error: no case selected.\n"));
  run({"psclose"});
  expect_renders(p);
}

TEST_F(PlotTest, SmoothCurves) {
  std::string p = open("smooth.ps");
  std::string t = path("sp.dat");
  std::string out = run({"plotsp(df=" + t + ")=0,0,0,0,1,1", "plotsp=1,1,1,1", "plotsp=1,1,2",
                         "plotsp(sc=1,s=5)=1,1,3,1,2,3"});
  // Two points left: one piece of ns = 2 intervals, the straight segment.
  auto l = lines(t);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1], "     2 0.5 0.5 ");
  EXPECT_TRUE(contains(out, "Error: need at least two points.\n"));
  EXPECT_TRUE(contains(out, "Error: need even number of points.\n"));
  // Closed through four points (the first repeated): 7 points, symbols at
  // the two ends only.
  auto o = object(p, 2);
  EXPECT_TRUE(has(o, "34.02 45.36 m"));
  EXPECT_EQ(std::count_if(o.begin(), o.end(), [](const std::string& s) { return s.compare(0, 9, "%#symbol:") == 0; }), 2);
  run({"psclose"});
  expect_renders(p);
}

TEST_F(PlotTest, CirclesEllipsesAndBentArrows) {
  std::string p = open("circ.ps");
  struct Case {
    const char* cmd;
    bool ok;
  } cases[] = {
      {"ploto(pos=5,2.5,gs=0.5,lw=0)=1", true}, {"ploto(pos=2,4,gs=0.3)=0.5,0,90", true},
      {"ploto(pos=2,4)=0.5,90,90", false},      {"ploto(pos=2,4)=0.5,0,400", false},
      {"ploto=1", false},                       {"plote(pos=8,4)=1,0.5,-360", true},
      {"plote(pos=8,4)=1,0.5,360", false},      {"plotk(sc=180)=1,1,2,2", false},
      {"plotk(sc=179)=1,1,2,2", true},          {"plotk(sc=-179)=1,1,2,2", true},
      {"plotk(sc=90,a=1,1)=1,1,3,1", true},     {"plotk(sc=30)=1,1,2,2,2,2", true},
      {"plotk=1,1", false},
  };
  for (const Case& c : cases) {
    std::string out = run({c.cmd});
    EXPECT_EQ(contains(out, "Error") || contains(out, "Syntax error."), !c.ok) << c.cmd << out;
  }
  // The quarter sector is closed through its centre.
  auto o2 = object(p, 2);
  EXPECT_TRUE(has(o2, "68.04 181.44 l"));
  EXPECT_TRUE(has(o2, "closepath"));
  // sc=90 to the right along y = 1: the half circle over the segment, its
  // centre at the midpoint, from 0 to 180 degrees.
  auto o6 = object(p, 6);
  EXPECT_TRUE(has(o6, "68.04 45.36 34.02  0.00 180.00 arc"));
  run({"psclose"});
  expect_renders(p);
  Page pg = render(p);
  if (pg.w == 0) return;
  // The disc: gray 0.5 at its centre (150 + 170.1, 460 + 113.4), white
  // beyond the radius 34.02.
  EXPECT_NEAR(pg.at(320.1, 573.4), 128, 2);
  EXPECT_EQ(pg.at(320.1 + 36, 573.4), 255);
  // The half circle's top at (150 + 68.04, 460 + 45.36 + 34.02).
  EXPECT_LT(std::min({pg.at(218.04, 539.38), pg.at(218.04, 538.9), pg.at(218.04, 539.9)}), 128);
}

TEST_F(PlotTest, ContoursMatchCellCrossings) {
  // x^2 + 2 y^2 on a 5 x 5 grid over [-1, 1]^2, level 0.6: the crossings
  // R's contourLines() reports, in page points.
  const double want[][2] = {{85.05, 73.71},  {45.36, 113.40},  {85.05, 153.09}, {136.08, 170.10},
                            {170.10, 173.88}, {204.12, 170.10}, {255.15, 153.09}, {294.84, 113.40},
                            {255.15, 73.71}, {204.12, 56.70},  {170.10, 52.92},  {136.08, 56.70}};
  std::string p = open("cont.ps", "psetup(pxa=-1,1,pya=-1,1)");
  std::string out = run({"plotc(x=0.6,nn=4,4)=fn=x^2+2*y^2"});
  EXPECT_TRUE(contains(out, "plotc(...)=...\nContour plot.\n"));
  std::vector<std::pair<double, double>> got;
  for (const std::string& l : object(p, 1)) {
    double a, b;
    char op[8];
    if (std::sscanf(l.c_str(), "%lf %lf %7s", &a, &b, op) == 3) got.push_back({a, b});
  }
  ASSERT_EQ(got.size(), 13u);  // closed: the first point again at the end
  for (const auto& w : want) {
    bool found = false;
    for (const auto& g : got) found = found || (std::fabs(g.first - w[0]) < 0.01 && std::fabs(g.second - w[1]) < 0.01);
    EXPECT_TRUE(found) << w[0] << " " << w[1];
  }
  // Three levels with gs=0.5: fills 0.5, 0.33, 0.17 (darker upwards).
  run({"plotc(x=0.3,0.6,0.9,nn=10,10,gs=0.5)=fn=x^2+2*y^2"});
  EXPECT_GE(count_prefix(p, "gsave % level(3) = 0.9"), 1);
  std::string all = slurp(p);
  EXPECT_TRUE(contains(all, " 0.50 setgray fill "));
  EXPECT_TRUE(contains(all, " 0.33 setgray fill "));
  EXPECT_TRUE(contains(all, " 0.17 setgray fill "));
  out = run({"plotc(x=1)=fn=x", "plotc=fn=x+y", "plotc(x=5)=fn=x+y", "psclose"});
  EXPECT_TRUE(contains(out, "Error: there must be exactly two function arguments.\n"));
  EXPECT_TRUE(contains(out, "Syntax error.\n"));
  // A level outside the values draws nothing.
  EXPECT_FALSE(has(object(p, 3), "stroke"));
  expect_renders(p);
}

TEST_F(PlotTest, NestedContourFillsKeepTheirGrays) {
  // (x-5)^2 + (y-5)^2 on the 10 x 10 grid of 0 ... 10 by 0 ... 10: the
  // levels 1.05, 4.05, 9.05, 16.05 cross the line y = 5 at 5 + 1.017,
  // 2.01, 3.007, 4.006 (linear between the grid values 1, 4, 9, 16, 25).
  // Each ring keeps the gray of its level, 0.3 (1 + (1 - k) / 4) for level
  // k, written with two decimals as 0.30, 0.22, 0.15, 0.07 (255 times
  // these on the page); the outside stays white.  The
  // plot origin is (150, 460); x = 5 + r lies at 320.1 + 34.02 r, y = 5 at
  // 460 + 113.4.
  std::string p = open("rings.ps", "psetup(pxa=0,10,pya=0,10)");
  run({"plotc(x=1.05,4.05,9.05,16.05,gs=0.3)=fn=(x-5)^2+(y-5)^2", "psclose"});
  expect_renders(p);
  Page pg = render(p);
  if (pg.w == 0) GTEST_SKIP() << "no Ghostscript";
  const double want[] = {76.5, 56.1, 38.3, 17.9, 255};
  for (int k = 0; k < 5; k++) {
    const double r = 0.5 + k;
    EXPECT_NEAR(pg.at(320.1 + 34.02 * r, 573.4), want[k], 2) << r;
    EXPECT_NEAR(pg.at(320.1 - 34.02 * r, 573.4), want[k], 2) << -r;
  }
}

}  // namespace

namespace {

TEST_F(PlotTest, KernelDensities) {
  // Values 1 ... 10, window d = 2 around each point (h = d / 2 = 1):
  // uniform (1/n) sum 1/d over the window: at 5 the values 4, 5, 6 give
  // 3 / (10 * 2) = 0.15, at 0.5 the value 1 gives 0.05, at 20 nothing;
  // triangle (1/n) sum (1 - |x - x_i| / h) / h: at 5 only the 5 counts, 0.1.
  data("nvar(noc=10,X=case)");
  std::string p = open("dens.ps", "psetup(pxa=0,20,pya=0,0.5)");
  std::string t1 = path("d1.dat"), t2 = path("d2.dat"), t3 = path("d3.dat");
  std::string out = run({"plotd(x=0.5,5,20,d=2,k=7,df=" + t1 + ")=X", "plotd(x=5,d=2,k=2,df=" + t2 + ")=X",
                         "plotd(x=5,d=0,gs=0.5,df=" + t3 + ")=X"});
  auto l1 = lines(t1);
  ASSERT_EQ(l1.size(), 5u);
  EXPECT_EQ(l1[0], "# Density plot: X");
  EXPECT_EQ(l1[1], "# Kernel: uniform");
  EXPECT_EQ(l1[2], "    0.5000     0.0500 ");
  EXPECT_EQ(l1[3], "    5.0000     0.1500 ");
  EXPECT_EQ(l1[4], "   20.0000     0.0000 ");
  EXPECT_TRUE(contains(out, "Max height of density: 0.15\n"));
  auto l2 = lines(t2);
  EXPECT_EQ(l2[1], "# Kernel: triangle");
  EXPECT_EQ(l2[2], "    5.0000     0.1000 ");
  // d=0 means the width 1: only the 5 itself, 1 / (10 * 1).
  EXPECT_EQ(lines(t3)[2], "    5.0000     0.1000 ");
  out = run({"plotd(d=2)=X", "plotd(x=1)=X,X", "psclose"});
  EXPECT_TRUE(contains(out, "Error: need x parameter.\n"));
  EXPECT_TRUE(contains(out, "Error: there must be exactly one variable name.\n"));
  expect_renders(p);
}

}  // namespace

namespace {

TEST_F(PlotTest, Scatterplots) {
  std::string d = path("sc.dat");
  std::ofstream(d) << "0 1\n1 3\n2 2\n3 5\n4 4\n5 7\n6 5\n7 8\n";
  data("nvar(dfile=" + d + ",X=c1,Y=c2)");
  std::string p = open("sc.ps", "psetup(pxa=-1,8,pya=0,9)");
  std::string t = path("lw.dat");
  std::string out = run({"scplot=X,Y", "scplot(opt=3,sig=1,df=" + t + ")=X,Y", "scplot(opt=4,r=8)=X,Y",
                         "scplot(opt=2,nn=1,1,sel=le(X,2))=X,Y", "scplot(opt=4,r=3,s=5)=X,Y"});
  // The default draws nothing visible: the object has its setup only.
  auto l = lines(p);
  auto at = std::find(l.begin(), l.end(), "%#1: scplot=X,Y");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(*(at + 11), "grestore");  // gsave, 7 clip lines, width, dash
  // sig=1 means 0.5; R: lowess(x, y, f = 0.5, iter = 2, delta = 0) gives
  // 1.3478905623 at x = 0 and 7.4411127331 at x = 7.
  EXPECT_TRUE(contains(out, "Lowess: sig=0.5 ns=2 d=0\n"));
  auto r = lines(t);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0], "     1     0.0000     1.0000     1.3479 ");
  EXPECT_EQ(r[7], "     8     7.0000     8.0000     7.4411 ");
  EXPECT_TRUE(contains(out, "8 records written to: " + t + "\n"));
  EXPECT_TRUE(contains(out, "Error: r must be less than number of cases.\n"));
  // Three points in one cell: three petals 120 degrees apart, the first up
  // (length 2.835 * 2 * 0.5).
  EXPECT_TRUE(contains(out, "Sunflower plot: nx=1 [9] ny=1 [9]\n"));
  EXPECT_TRUE(has_line(p, "  0.00   2.83 m"));
  EXPECT_EQ(count_lines(p, "0 0 l"), 3);
  // A step count that cannot be counted to is refused before LOWESS runs;
  // the largest allowed one runs.
  const auto objects = lines(p).size();
  out = run({"scplot(opt=3,ns=2147483647)=X,Y", "scplot(opt=3,ns=1001)=X,Y"});
  const std::string msg = "Error: ns= takes at most 1000 robustness steps.\n";
  const auto first = out.find(msg);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(msg, first + 1), std::string::npos) << out;
  EXPECT_EQ(lines(p).size(), objects);
  out = run({"scplot(opt=3,ns=1000,df=" + t + ")=X,Y"});
  EXPECT_TRUE(contains(out, "8 records written to: " + t + "\n")) << out;
  run({"psclose"});
  expect_renders(p);
}

}  // namespace
