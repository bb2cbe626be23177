// Graph drawing item by item.  The system is 0 ... 10 on both axes, so a
// user unit is 34.02 points along x and 22.68 along y; a node of 4 mm has
// the radius 2 * 2.835 = 5.67 points.
#include "plot_fixture.h"
#include <cmath>

namespace {

std::vector<std::string> after(const std::vector<std::string>& l, const std::string& head) {
  auto at = std::find(l.begin(), l.end(), head);
  return at == l.end() ? std::vector<std::string>() : std::vector<std::string>(at, l.end());
}

TEST_F(PlotTest, GraphNodesAndStraightEdges) {
  std::string p = open("g.ps", "psetup(pxa=0,10,pya=0,10)");
  std::string out = run({"plg(node(n=1)=0,0,node(n=2)=1,1,edge()=1,2)"});
  EXPECT_TRUE(contains(out, "Max number of nodes: 100\n> node(n=1)=0,0\n> node(n=2)=1,1\n> edge()=1,2\n"));
  auto l = after(lines(p), "%#1: graph");
  ASSERT_FALSE(l.empty());
  // The edge from centre to centre first, then the two white circles.
  auto e = std::find(l.begin(), l.end(), " 0.00  0.00 m");
  ASSERT_NE(e, l.end());
  EXPECT_EQ(*(e + 1), "34.02 22.68 l");
  auto c = std::find(l.begin(), l.end(), "34.02 22.68  5.67 0 360 arc");
  EXPECT_GT(c - l.begin(), e - l.begin());
  EXPECT_TRUE(contains(slurp(p), " 1.00 setgray fill "));

  // An arrow 3 mm long ends on the target circle: its tip 5.67 points from
  // the centre (1 unit right and 2 up from the source at 2,2).
  run({"plg(node(n=1)=2,2,node(n=2)=3,4,edge(a=3,2)=1,2,edge()=1,9)"});
  l = after(lines(p), "%#2: graph");
  double tx = 0, ty = 0;
  for (std::size_t k = 0; k + 1 < l.size(); k++)
    if (l[k] == "gsave" && std::sscanf(l[k + 1].c_str(), "%lf %lf m", &tx, &ty) == 2 && k + 2 < l.size() &&
        l[k + 2].find("rotate") != std::string::npos)
      break;
  EXPECT_NEAR(std::hypot(tx - 3 * 34.02, ty - 4 * 22.68), 5.67, 0.02);
  EXPECT_TRUE(has_line(p, " 1.21  1.42 scale"));  // 3 * 2.835 / 7, 2 * 2.835 / 4
  run({"psclose"});
  expect_renders(p);
}

TEST_F(PlotTest, GraphRoutesLoopsAndErrors) {
  std::string p = open("r.ps", "psetup(pxa=0,10,pya=0,10)");
  // Same height, far apart: positive rd below both into the target's
  // bottom (arrow turned 90), negative rd above both into its top (270).
  std::string out = run({"plg(node(n=1)=2,5,node(n=2)=8,5,edge(rd=2,a=2,2)=1,2)",
                         "plg(node(n=1)=2,5,node(n=2)=8,5,edge(rd=-2,a=2,2)=1,2)",
                         "plg(node(n=1)=2,5,node(n=2)=2.2,5,edge(rd=5)=1,2)"});
  auto l1 = after(lines(p), "%#1: graph");
  EXPECT_TRUE(std::find(l1.begin(), l1.end(), "90.00 rotate") != l1.end());
  auto l2 = after(lines(p), "%#2: graph");
  EXPECT_TRUE(std::find(l2.begin(), l2.end(), "270.00 rotate") != l2.end());
  EXPECT_TRUE(contains(out, "Cannot draw this edge.\n"));
  // A loop on a 4 mm circle without rd=: radius 3 mm (8.505 points), its
  // circle 3 mm left of and above the centre (34.02, 22.68).
  run({"plg(node(n=1)=1,1,edge(dir=1)=1,1)"});
  EXPECT_TRUE(has_line(p, "25.52 31.19  8.50 0 270 arc"));  // 8.505 printed from 8.50499...
  // Labels are no items; a failing command writes nothing.
  run({"plg(node(n=1,str=knowledge)=1,1,node(n=2,str=nodes)=3,3,edge()=1,2)"});
  EXPECT_TRUE(has_line(p, "%#4: graph"));
  auto size = std::filesystem::file_size(p);
  out = run({"plg(nmax=1,node(n=1)=1,1,node(n=2)=2,2)", "plg(node(n=1)=1,1,edge=1,1)",
             "plg(node(n=1)=1,1,nodes=2)"});
  EXPECT_TRUE(contains(out, "Error: exceeded max number of nodes.\n"));
  EXPECT_TRUE(contains(out, "Syntax error.\n"));
  EXPECT_EQ(std::filesystem::file_size(p), size);
  // nmax=2 with two nodes: the edges still draw.
  run({"plg(nmax=2,node(n=1)=1,1,node(n=2)=2,2,edge()=1,2,edge()=2,1)", "psclose"});
  EXPECT_TRUE(has_line(p, "%#5: graph"));
  expect_renders(p);
}

}  // namespace
