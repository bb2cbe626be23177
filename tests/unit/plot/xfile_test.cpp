// Re-opening, listing and deleting plot objects, and combining plot files.
#include "plot_fixture.h"
#include <fstream>

namespace {

// A finished file with n plframe objects.
std::string finished(PlotTest& t, const std::string& name, int n) {
  std::string p = t.open(name);
  for (int i = 0; i < n; i++) t.run({"plframe"});
  t.run({"psclose"});
  return p;
}

TEST_F(PlotTest, ListingAndReopening) {
  std::string empty = open("noobj.ps");
  run({"psclose"});
  EXPECT_TRUE(contains(run({"xlog=" + empty}), "Using PostScript file: " + empty + "\nNo plot objects.\n"));
  std::string foreign = path("foreign.ps");
  std::ofstream(foreign) << "%!PS\n%%Creator: someone\nshowpage\n";
  EXPECT_TRUE(contains(run({"xopen=" + foreign}), "Can't read parameters from: " + foreign + "\n"));
  std::string nosys = path("nosys.ps");
  run({"psfile=" + nosys, "psclose"});
  EXPECT_TRUE(contains(run({"xopen=" + nosys}), "Can't read parameters from: " + nosys + "\n"));
  EXPECT_EQ(ps_out_state.ps_state, 0);

  std::string p = finished(*this, "five.ps", 5);
  std::string out = run({"xopen=" + p});
  EXPECT_TRUE(contains(out, "New PostScript file: " + p + "\n\n"));
  EXPECT_TRUE(contains(out, "BoundingBox: 149 459 491 688\n"));
  out = run({"plotp=1,1,2,2", "xlog"});
  EXPECT_TRUE(contains(out, "Using current plot file: " + p + "\nX axis: 0,10  Y axis: 0,5\n\n"));
  EXPECT_TRUE(contains(out, "  5: plframe\n  6: plotp=1,1,2,2\n"));
  run({"psclose"});
  EXPECT_EQ(count_lines(p, "showpage"), 1);
  // No temporary file is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(p).parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".nuq-"), std::string::npos) << e.path();
  expect_renders(p);
}

TEST_F(PlotTest, DeletingObjects) {
  std::string p = open("del.ps");
  run({"plframe", "plframe", "plxa(sc=2)", "plframe", "plframe", "plframe"});
  std::string out = run({"xdelete=2,7"});
  EXPECT_TRUE(contains(out, "Deleting plot object(s): 2,7\nIgnored: 7\n"));
  // Object 2 went with the axis block after it.
  EXPECT_FALSE(has_line(p, "%#2: plframe"));
  EXPECT_EQ(count_lines(p, "%#x-axis"), 0);
  EXPECT_TRUE(has_line(p, "%#3: plframe"));
  // Deleting the last object gives its number out again.
  run({"xdelete=5", "plotp=1,1,2,2"});
  EXPECT_TRUE(has_line(p, "%#5: plotp=1,1,2,2"));
  // A coordinate block after a deleted object stays.
  run({"plframe", "psetup(pxa=0,1,pya=0,1,psorg=300,300)", "plframe", "xdelete=6"});
  EXPECT_EQ(count_lines(p, "% define current coordinate system"), 2);
  EXPECT_FALSE(has_line(p, "%#6: plframe"));
  EXPECT_TRUE(has_line(p, "%#7: plframe"));
  EXPECT_TRUE(contains(run({"xdelete=1"}), "Deleting plot object(s): 1\n"));
  run({"psclose"});
  EXPECT_TRUE(contains(run({"xdelete=1"}), "Error: no current plot file.\n"));
  expect_renders(p);
}

TEST_F(PlotTest, ReopenedFileContinuesInItsLastSystem) {
  std::string p = open("two.ps");
  run({"plframe", "psetup(pxa=0,1,pya=0,1,psorg=300,100,psrot=10)", "plframe", "psclose"});
  std::string out = run({"xopen=" + p});
  EXPECT_TRUE(contains(out, "Origin (PostScript x and y coordinates): 300,100\n"));
  EXPECT_TRUE(contains(out, "User coordinates X axis: 0,1\n"));
  // A new object lands in the last system; a new psetup translates from it.
  run({"plframe(lw=1)", "psetup(pxa=0,1,pya=0,1,psorg=320,120)", "psclose"});
  EXPECT_TRUE(has_line(p, "/xorg 20 def"));
  expect_renders(p);
}

TEST_F(PlotTest, ReopeningRefusesObjectNumbersWithoutRoom) {
  // The next object would overflow the counter: the file is refused as it
  // stands, and left as it was.
  std::string p = open("full.ps");
  run({"plframe", "psclose"});
  std::string text = slurp(p);
  const auto at = text.rfind("showpage");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "%#2147483647: plframe\n");
  std::ofstream(p) << text;
  std::string out = run({"xopen=" + p, "plframe"});
  EXPECT_TRUE(contains(out, "Can't read parameters from: " + p + "\n")) << out;
  EXPECT_EQ(slurp(p), text);
}

TEST_F(PlotTest, CombiningFiles) {
  std::string e = finished(*this, "ce.ps", 0), c = path("cc.ps");
  std::string out = run({"dplot(fn=" + e + "," + e + ")=" + c});
  // Two empty plots of the same size side by side: 120 x 80 mm from 10,10,
  // the box rounded outward (10 + 340.2, 10 + 226.8).
  EXPECT_TRUE(contains(out, "\nNew bounding box: 10 10 351 237"));
  EXPECT_EQ(lines(c)[1], "%%BoundingBox: 10 10 351 237");
  // Framed plots reach half a line width beyond their origin (box 149 459
  // 491 688): placed at whole points, the frame of the first starts 0.12
  // left of 10, so the box starts at 9.
  std::string a = finished(*this, "ca.ps", 1), b = finished(*this, "cb.ps", 2);
  out = run({"dplot(fn=" + a + "," + b + ")=" + c});
  EXPECT_TRUE(contains(out, "\nNew bounding box: 9 9 351 237"));
  expect_renders(c);
  out = run({"dplot(fn=" + a + ",fn=" + b + ")=" + c});
  // The last group is the bottom row, row 1 of the protocol.
  EXPECT_TRUE(contains(out, "\nRow 1\n" + b + "  bounding box:"));
  expect_renders(c);
  std::string bad = path("bad.ps");
  std::ofstream(bad) << "%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 0 0 10 10\nshowpage\n";
  // Box numbers past 32 bits (or past any page) would overflow the sums.
  std::string huge = path("huge.ps"), farorg = path("farorg.ps");
  std::ofstream(huge) << "%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: -2147483648 0 2147483648 10\n"
                      << "/xorg 0 def\n/yorg 0 def\nshowpage\n";
  std::ofstream(farorg) << "%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 0 0 10 10\n"
                        << "/xorg 2147483647 def\n/yorg 0 def\nshowpage\n";
  struct Case {
    std::string cmd, msg;
  } cases[] = {
      {"dplot(fn=" + bad + ")=" + c, "--  can't find bounding box, xorg or yorg coordinates.\n"},
      {"dplot(fn=" + huge + ")=" + c, "--  can't find bounding box, xorg or yorg coordinates.\n"},
      {"dplot(fn=" + a + "," + farorg + ")=" + c,
       "--  can't find bounding box, xorg or yorg coordinates.\n"},
      {"dplot(fn=" + a + ",size=3)=" + c, "Syntax error.\n"},
      {"dplot(pxlen=100)=" + c, "Error: no input files.\n"},
      {"dplot(fn=" + a + "," + c + ")=" + c, "Error: output file is also an input: " + c + "\n"},
      {"dplot(fn=" + path("none.ps") + ")=" + c, "--  can't open this file.\n"},
  };
  auto before = slurp(c);
  for (const Case& k : cases) EXPECT_TRUE(contains(run({k.cmd}), k.msg)) << k.cmd;
  EXPECT_EQ(slurp(c), before);  // no failure touched the output
  // Hundreds of files combine: each file's dictionary is taken off again.
  // (Short names from the test directory keep the command in the buffer.)
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::string many = "dplot(fn=ca.ps";
  for (int i = 0; i < 50; i++) many += ",cb.ps";
  out = run({many + ")=many.ps"});
  EXPECT_TRUE(contains(out, "Error: exceeded max number of input files.\n"));
  std::string ok = "dplot(fn=ca.ps";
  for (int r = 0; r < 12; r++) {
    if (r > 0) ok += ",fn=ca.ps";
    for (int i = 0; i < 49; i++) ok += ",cb.ps";
  }
  out = run({ok + ")=many.ps"});
  std::filesystem::current_path(cwd);
  std::string m = path("many.ps");
  EXPECT_TRUE(contains(out, "Copying input file(s) into output file: many.ps\n"));
  EXPECT_EQ(count_lines(m, "countdictstack exch sub {end} repeat % added"), 600);
  expect_renders(m);
}

}  // namespace
