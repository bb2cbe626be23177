// The plot file (header, coordinate blocks, bounding box, errors), axes,
// grids, labels, texts, frames and rectangles, through the executor.  The
// expected page coordinates are worked out by hand from the mapping
// 2.835 * length * (v - min) / range (points per millimetre 2.835).
#include "plot_fixture.h"
#include <algorithm>

namespace {


TEST_F(PlotTest, HeaderTrailerAndTheBoxOfAnEmptySystem) {
  std::string p = open("empty.ps");
  run({"psclose"});
  auto l = lines(p);
  ASSERT_GT(l.size(), 10u);
  EXPECT_EQ(l[0], "%!PS-Adobe-2.0 EPSF-1.2");
  EXPECT_EQ(l[1], "%%Title: " + p);
  EXPECT_EQ(l[2], "%%Creator: NUQ 6.3");
  EXPECT_EQ(l[3].substr(0, 16), "%%CreationDate: ");
  // The plot area reaches 340.2 and 226.8 points beyond the origin 150,460.
  EXPECT_EQ(l[4], "%%BoundingBox:   150   460   491   687");
  EXPECT_EQ(l[5], "%%BeginProlog");
  EXPECT_EQ(l.back(), "showpage");
  EXPECT_TRUE(has_line(p, "8#0 /NUL"));
  EXPECT_TRUE(has_line(p, "8#377 /caron"));
  EXPECT_TRUE(has_line(p, "    end "));
  EXPECT_TRUE(has_line(p, "/xorg 150 def"));
  EXPECT_TRUE(has_line(p, "/rf  0.00 def rf rotate"));
  EXPECT_TRUE(has_line(p, "%#Parameter: 150 460 120 80 0 0 10 5 0 0 1 1 0"));
  expect_renders(p);
}

TEST_F(PlotTest, FileWithoutSystemKeepsThePlaceholder) {
  std::string p = path("nosys.ps");
  std::string out = run({"psfile=" + p, "psclose"});
  EXPECT_TRUE(contains(out, "Opened new PostScript file: " + p + "\n"));
  EXPECT_TRUE(contains(out, "> Closed current PostScript file: " + p + "\n"));
  EXPECT_EQ(lines(p)[4], "%%BoundingBox: 00000 00000 00000 00000");
  expect_renders(p);
  // With no file open the command does nothing.
  EXPECT_EQ(run({"psclose"}), std::string(76, '-') + "\n");
}

TEST_F(PlotTest, SecondSystemTranslatesFromTheFirst) {
  std::string p = open("two.ps");
  std::string out = run({"psetup(psorg=100,100,pxa=0,10,pya=0,5)", "psclose"});
  EXPECT_TRUE(contains(out, "PostScript coordinates. X-axis: 100,440  Y-axis: 100,327\n"));
  EXPECT_TRUE(has_line(p, "/xorg -50 def"));
  EXPECT_TRUE(has_line(p, "/yorg -360 def"));
  EXPECT_EQ(box(p), (std::vector<int>{100, 100, 491, 687}));
  expect_renders(p);
}

TEST_F(PlotTest, RotatedAndScaledSystemsStayInsideTheBox) {
  std::string p = open("rot.ps", "psetup(pxa=0,10,pya=0,5,psrot=30,psscal=0.5,2)");
  run({"plframe(lw=1)", "plabel=Title", "pylabel=y", "plxa(sc=2)", "plya(sc=1)", "psclose"});
  expect_renders(p);
}

TEST_F(PlotTest, SetupItemsRefusedAsTheyAreWritten) {
  std::string p = path("bad.ps");
  run({"psfile=" + p});
  struct Case {
    const char* cmd;
    const char* msg;
  } cases[] = {
      {"psetup(pxlen=-5,pya=0,5,pxa=0,10)", "Syntax error: pxlen=-5,pya=0,5,pxa ...\n"},
      {"psetup(pxa=0,1,pya=0,1,psrot=360)", "Syntax error: psrot=360)\n"},
      {"psetup(pxa(log=2)=1,10,pya=0,1)", "Syntax error: pxa(log=2)=1,10,pya= ...\n"},
      // A logarithmic range needs a positive lower end.
      {"psetup(pxa(log=1)=0,100,pya=0,1)", "Syntax error: pxa(log=1)=0,100,pya ...\n"},
      // Sizes above 10,000 mm would overflow the page coordinates.
      {"psetup(pxlen=20000,pxa=0,1,pya=0,1)", "Syntax error: pxlen=20000,pxa=0,1, ...\n"},
      {"psetup(pxa=0,1,pya=1,1)", "Syntax error: pya=1,1)\n"},
      {"psetup(pxa=0,1,pya=0,1;x)", "Syntax error: ;x)\n"},
      {"psetup(pxa=0,1)", "Error: need logical coordinates (pxa and pya parameters).\n"},
  };
  for (const Case& c : cases) EXPECT_TRUE(contains(run({c.cmd}), c.msg)) << c.cmd;
  // Nothing was written and the file still has no coordinates.
  EXPECT_TRUE(contains(run({"plframe"}), "Error: need PostScript output file and coordinates.\n"));
  EXPECT_EQ(count_lines(p, "% define current coordinate system"), 0);
  std::string ok = run({"psetup(psrot=359.9,pxa(log=1)=1,100,pya=0,1)"});
  EXPECT_TRUE(contains(ok, "Rotation (degrees): 359.9\n"));
  EXPECT_TRUE(contains(ok, "User coordinates X axis: 1,100 (logarithmic)\n"));
  run({"psclose"});
  expect_renders(p);
  EXPECT_TRUE(contains(run({"psetup(pxa=0,1,pya=0,1)"}), "Error: need a PostScript file.\n"));
}

TEST_F(PlotTest, FileNamesAndWriteFailures) {
  std::string out = run({"psfile=" + std::string(124, 'a')});
  EXPECT_TRUE(contains(out, "Error: file name too long.\n"));
  EXPECT_FALSE(std::filesystem::exists(std::string(124, 'a')));
  out = run({"psfile=" + path("no/such/dir.ps")});
  EXPECT_TRUE(contains(out, "Error: can't create: " + path("no/such/dir.ps") + "\n"));
  EXPECT_EQ(ps_out_state.ps_state, 0);
  if (std::filesystem::exists("/dev/full")) {
    out = run({"psfile=/dev/full"});
    EXPECT_TRUE(contains(out, "Error: can't write to: /dev/full\n"));
    EXPECT_EQ(ps_out_state.ps_state, 0);
  }
}

TEST_F(PlotTest, NewFileClosesTheOpenOne) {
  std::string a = open("a.ps");
  run({"plframe"});
  std::string b = path("b.ps");
  std::string out = run({"psfile=" + b, "psetup(pxa=0,1,pya=0,1)", "plframe", "psclose"});
  EXPECT_TRUE(contains(out, "Current PostScript file will be closed.\n"));
  EXPECT_EQ(lines(a)[4].substr(0, 15), "%%BoundingBox: ");
  EXPECT_NE(lines(a)[4], "%%BoundingBox: 00000 00000 00000 00000");
  EXPECT_TRUE(has_line(b, "%#1: plframe"));
  expect_renders(a);
  expect_renders(b);
}

TEST_F(PlotTest, TextsAreEscapedAndSwitchToSymbol) {
  std::string p = open("text.ps");
  run({"plabel=abc\\", "pltext(pos=1,1,fs=4)=(x)\\101", "pltext(pos=1,2,fs=4)=a@1b",
       "pltext(pos=1,3,fs=4)=@141", "pltext(pos=1,4,fs=4)=@x", "psclose"});
  // Title size 1.5 * 3 * 2.835 = 12.7575; text size 1.5 * 4 * 2.835 = 17.01.
  EXPECT_TRUE(has_line(p, "/fsiz 12.76 def FT (abc\\\\) center"));
  EXPECT_TRUE(has_line(p, "/fsiz 17.01 def FT (\\(x\\)\\\\101) show"));
  EXPECT_TRUE(has_line(p, "/fsiz 17.01 def FT (a)"));
  EXPECT_TRUE(has_line(p, "/fsiz 17.01 def FS (\\1)"));
  EXPECT_TRUE(has_line(p, "/fsiz 17.01 def FT (b) show"));
  EXPECT_TRUE(has_line(p, "/fsiz 17.01 def FS (\\141) show"));
  EXPECT_TRUE(has_line(p, "/fsiz 17.01 def FT (@x) show"));
  // The text record keeps the text as typed.
  EXPECT_TRUE(has_line(p, "%#text: 170.10 235.31 12.76 1 0 abc\\"));
  expect_renders(p);
  if (have_gs()) {
    std::string t = p + ".txt";
    std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=txtwrite -o '" + t + "' '" + p +
                      "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string txt = slurp(t);
    EXPECT_TRUE(contains(txt, "abc\\")) << txt;
    EXPECT_TRUE(contains(txt, "(x)\\101")) << txt;
  }
}

TEST_F(PlotTest, AlignedTextsWithSymbolsMoveBackOnce) {
  // A text with a Symbol character, left-aligned, centred and
  // right-aligned at the same point: Ghostscript's bbox device gives the
  // ink of each.  The centred ink lies half its width left of the
  // left-aligned ink, the right-aligned ink its whole width; each in one
  // piece, as wide as the left-aligned one.
  if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
  auto ink = [&](const std::string& name, const std::string& cmd) {
    std::string p = open(name);
    run({cmd, "psclose"});
    expect_renders(p);
    std::string bb = p + ".bb";
    std::string c = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox '" + p + "' >/dev/null 2>'" + bb + "'";
    EXPECT_EQ(std::system(c.c_str()), 0);
    std::vector<double> b(4, 0);
    for (const std::string& l : lines(bb))
      if (std::sscanf(l.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) == 4) break;
    return b;
  };
  const std::string t = ")=AAAA@141BBBBBBBB";
  std::vector<double> left = ink("al0.ps", "pltext(pos=5,5,sc=0,fs=5" + t);
  std::vector<double> mid = ink("al1.ps", "pltext(pos=5,5,sc=1,fs=5" + t);
  std::vector<double> right = ink("al2.ps", "pltext(pos=5,5,sc=2,fs=5" + t);
  const double w = left[2] - left[0];
  ASSERT_GT(w, 100);  // 13 characters of 21.26 points
  EXPECT_NEAR(mid[2] - mid[0], w, 0.5);
  EXPECT_NEAR(right[2] - right[0], w, 0.5);
  EXPECT_NEAR(mid[0], left[0] - w / 2, 3);
  EXPECT_NEAR(right[0], left[0] - w, 3);
  // The title centres the same way.
  std::vector<double> title = ink("al3.ps", "plabel=AAAA@141BBBBBBBB");
  const double tw = title[2] - title[0];
  std::vector<double> plain = ink("al4.ps", "plabel=AAAAaBBBBBBBB");
  EXPECT_NEAR((title[0] + title[2]) / 2, (plain[0] + plain[2]) / 2, 3) << tw;
}

TEST_F(PlotTest, NonFinitePointsAreSkippedWithOneWarning) {
  std::string p = open("nan.ps");
  std::string w = "Warning: 1 point(s) with non-finite coordinates skipped.\n";
  EXPECT_TRUE(contains(run({"plxa=0,0,1e999,0"}), w));
  EXPECT_TRUE(contains(run({"pltext(pos=1e999,1)=x"}), w));
  EXPECT_TRUE(contains(run({"plrec=1,1,1e999,1"}), w));
  EXPECT_FALSE(has_line(p, "%#1: plrec=1,1,1e999,1"));
  run({"psclose"});
  EXPECT_EQ(count_lines(p, "inf"), 0);
  EXPECT_FALSE(contains(slurp(p), "inf "));
  EXPECT_FALSE(contains(slurp(p), "%#text"));
  expect_renders(p);
}

TEST_F(PlotTest, BoxValuesAreLimitedToTheirFiveCharacters) {
  std::string p = open("far.ps");
  std::string out = run({"pltext(pos=1e9,-1e9)=x", "psclose"});  // far right and far below
  EXPECT_TRUE(contains(out, "Warning: bounding box limited.\n"));
  auto l = lines(p);
  EXPECT_EQ(l[4], "%%BoundingBox:   150 -9999 99999   687");
  EXPECT_EQ(l[5], "%%BeginProlog");
  expect_renders(p);
}

TEST_F(PlotTest, AxisTicksAndLabels) {
  // Logarithmic axis 1 ... 1000: ticks at 1, 10, 100, 1000, a third of
  // 340.2 points apart; labels (-1.5 * 4 - 1.8) * 2.835 = -22.11 below.
  std::string p = open("log.ps", "psetup(pxa(log=1)=1,1000,pya=0,5)");
  run({"plxa(sc=10,fs=4)", "plxa(sc=1)"});
  for (const char* rec : {"%#text:  0.00 -22.11 17.01 1 0 1", "%#text: 113.40 -22.11 17.01 1 0 10",
                          "%#text: 226.80 -22.11 17.01 1 0 100",
                          "%#text: 340.20 -22.11 17.01 1 0 1000"})
    EXPECT_TRUE(has_line(p, rec)) << rec;
  EXPECT_EQ(count_lines(p, "%#stroke"), 4);  // sc=1 draws no ticks
  EXPECT_TRUE(contains(run({"plxa=0,0,10,0"}), "Error: logarithmic axis needs positive end points.\n"));
  run({"psclose"});
  expect_renders(p);

  // From -1 in steps of 0.1: the tick near 0 is labelled 0, the last one
  // (0.9999...) is drawn; 21 ticks.
  p = open("lin.ps", "psetup(pxa=-1,1,pya=0,5)");
  run({"plxa(sc=0.1)"});
  EXPECT_EQ(count_lines(p, "%#stroke"), 21);
  EXPECT_TRUE(has_line(p, "(0) center"));
  EXPECT_TRUE(has_line(p, "(1) center"));
  // Majors at 0, 5, 10; minor ticks 0.7 * -1.8 * 2.835 = -3.57 long, four
  // after 0 and after 5, none beyond the end.
  run({"plya(sc=5,ic=5,fs=0)=0,0,0,10"});
  EXPECT_EQ(count_lines(p, "-3.57 0 rl"), 8);
  EXPECT_EQ(count_lines(p, "-5.10 0 rl"), 3);
  auto size = std::filesystem::file_size(p);
  std::string out = run({"plxa(sc=1e-9)", "plxa(sc=1,ic=1e9)", "plxa=1,2,3", "plxa(sc=1e-300)=1e20,0,2e20,0"});
  // The last one never advances: 1e20 + 1e-300 is 1e20.
  std::string msg = "Error: too many tick marks.\n";
  int n = 0;
  for (auto at = out.find(msg); at != std::string::npos; at = out.find(msg, at + 1)) n++;
  EXPECT_EQ(n, 3) << out;
  EXPECT_TRUE(contains(out, "plxa=1,2,3\nSyntax error.\n"));
  EXPECT_EQ(std::filesystem::file_size(p), size);  // nothing written
  run({"psclose"});
  expect_renders(p);
}

TEST_F(PlotTest, GridsFramesRectanglesAndLabels) {
  std::string p = open("deco.ps");
  run({"plxgrid=1,9", "plframe(lw=0,gs=0.9)", "plframe(gs=1.2)", "plrec=-50,1,0,1",
       "plrec(r=360)=1,1,1,1", "plrec(r=-90,gs=0.5)=1,1,1,1", "pylabel(sc=1)=y",
       "pltext(pos=5,2.5,s=5,r=30,sc=2)=t", "psclose"});
  EXPECT_TRUE(has_line(p, "%#1: plxgrid=1,9"));
  EXPECT_TRUE(has_line(p, "[1 3] 0 setdash"));
  EXPECT_TRUE(has_line(p, "0.14 setlinewidth"));  // 0.05 mm
  EXPECT_TRUE(has_line(p, " 0.00 45.36 m"));        // y = 1: 226.8 / 5
  EXPECT_TRUE(has_line(p, "340.20 45.36 l"));
  EXPECT_EQ(count_lines(p, "340.20 45.36 l") + count_lines(p, "340.20 408.24 l"), 1);
  EXPECT_TRUE(has_line(p, "gsave 0.90 setgray"));
  EXPECT_EQ(count_lines(p, "gsave 1.20 setgray"), 0);
  // plframe(lw=0) has no outline, plframe(gs=1.2) only the outline; the
  // two rectangles have theirs.
  EXPECT_EQ(count_lines(p, "closepath"), 3);
  EXPECT_FALSE(has_line(p, "%#4: plrec=-50,1,0,1"));
  EXPECT_FALSE(has_line(p, "360 rotate"));
  EXPECT_TRUE(has_line(p, "-90 rotate"));
  EXPECT_TRUE(has_line(p, "%#text: -22.68 113.40 10.21 1 90 y"));
  EXPECT_TRUE(has_line(p, "90 rotate"));
  // A symbol forces alignment 0 and rotation 0.
  // Size 1.5 * 2 * 2.835 and half size 2.835 (printed from binary 8.50499...
  // and 2.83499...).
  EXPECT_TRUE(has_line(p, "%#text: 170.10 113.40  8.50 0 0 t"));
  EXPECT_TRUE(has_line(p, "/ssiz 2.83 def"));
  // The empty rectangle at x = -50 still widened the box: 150 - 50 * 34.02.
  EXPECT_EQ(box(p)[0], -1551);
  expect_renders(p);
}

TEST_F(PlotTest, MarksLieWhereTheMappingPutsThem) {
  std::string p = open("pix.ps");
  run({"plrec(gs=0.5,lw=0)=1,1,2,1", "plxa(sc=5,fs=0,tl=5,lw=0.5)", "psclose"});
  expect_renders(p);
  Page pg = render(p);
  if (pg.w == 0) GTEST_SKIP() << "no Ghostscript";
  // The rectangle spans page x 150 + 34.02 ... 150 + 102.06 and y 460 +
  // 45.36 ... 460 + 90.72, filled with gray 0.5.
  EXPECT_NEAR(pg.at(218, 528), 128, 2);
  EXPECT_EQ(pg.at(260, 528), 255);
  EXPECT_EQ(pg.at(218, 560), 255);
  // The tick at 5: x = 150 + 2.835 * 120 * 5 / 10 = 320.1, 14.2 points down.
  EXPECT_LT(std::min(pg.at(319.5, 452), pg.at(320.5, 452)), 64);
  EXPECT_EQ(pg.at(316, 452), 255);
  EXPECT_EQ(pg.at(320.5, 440), 255);
}

}  // namespace

namespace {

TEST_F(PlotTest, SymbolsAsTheirTableWritesThem) {
  // The drawing of each symbol type, from its printf format, at the symbol
  // point of pltext(pos=1,1,fs=2): x = 34.02 - 1.5 * 5.67, y = 45.36 + 2.835.
  const char* fmt[18] = {nullptr,
      "%5.2lf %5.2lf circle invers %5.2lf %5.2lf m cross",
      "%5.2lf %5.2lf circle invers %5.2lf %5.2lf m xsym",
      "%5.2lf %5.2lf circle invers %5.2lf %5.2lf m cross xsym",
      "%5.2lf %5.2lf circle invers %5.2lf %5.2lf circle stroke",
      "%5.2lf %5.2lf circle fill",
      "%5.2lf %5.2lf circle invers %5.2lf %5.2lf circle stroke %5.2lf %5.2lf m cross",
      "%5.2lf %5.2lf circle invers %5.2lf %5.2lf circle stroke %5.2lf %5.2lf m xsym",
      "%5.2lf %5.2lf m square stroke grestore", "%5.2lf %5.2lf m square fill grestore",
      "%5.2lf %5.2lf m trian1 stroke grestore", "%5.2lf %5.2lf m trian1 fill grestore",
      "%5.2lf %5.2lf m trian2 stroke grestore", "%5.2lf %5.2lf m trian2 fill grestore",
      "%5.2lf %5.2lf m square stroke grestore cross", "%5.2lf %5.2lf m rhomb stroke grestore",
      "%5.2lf %5.2lf m rhomb fill grestore", "%5.2lf %5.2lf m rhomb stroke grestore cross"};
  std::string p = open("sym.ps");
  for (int k = 1; k <= 18; k++) run({"pltext(pos=1,1,s=" + std::to_string(k) + ")=x"});
  run({"psclose"});
  const double x = 34.02 - 1.5 * 2 * 2.835, y = 45.36 + 0.5 * 2 * 2.835;
  char rec[96], want[160];
  std::snprintf(rec, sizeof rec, "%%%%#symbol: %%d %5.2lf %5.2lf %5.2lf", x, y, 0.5 * 2 * 2.835);
  for (int k = 1; k <= 17; k++) {
    char r[128];
    std::snprintf(r, sizeof r, rec, k);
    std::snprintf(want, sizeof want, fmt[k], x, y, x, y, x, y);
    auto l = lines(p);
    auto at = std::find(l.begin(), l.end(), std::string(r));
    ASSERT_NE(at, l.end()) << r;
    EXPECT_EQ(*(at + 1), want) << k;
  }
  EXPECT_EQ(count_lines(p, "%#18: pltext(pos=1,1,s=18)=x") , 1);
  EXPECT_FALSE(contains(slurp(p), "%#symbol: 18"));  // type 18 draws nothing
  expect_renders(p);
}

}  // namespace
