// PostScript output: the one current plot file, its coordinate system and
// the drawing primitives every plot command writes through.
//
// Owns PsOutput (the open file, its name, state, object counter and
// bounding box) and PsCoordSystem (origin, size, scaling, rotation and user
// ranges), the commands psfile=, psetup and psclose, and the primitives.
//
// A plot command builds its whole object in memory (ps_out and the
// primitives) and hands it to the file with ps_commit only when it
// succeeded, so a failed command leaves no partial object behind.  While
// the object is built the writer follows the drawing state of the file
// (transformation, line width, clip, current path) and records the true
// extent of every mark, which ps_commit adds to the bounding box.
#pragma once
#include <cmath>
#include <cstdio>

constexpr double ps_mm = 2.835;    // PostScript points per millimetre
constexpr double ps_deflw = 0.2;   // default line width (mm)
constexpr double ps_deffs = 2.0;   // default font size (mm)
constexpr int PS_NAMELEN = 123;

struct PsOutput {
  int ps_state = 0;  // 0 no file; 1 file open; 2 file open with coordinates
  std::FILE* ps_file = nullptr;
  char ps_filename[PS_NAMELEN + 1] = {};
  int ps_nobj = 0;
  // Bounding box on the page, in points, kept exact and rounded outward
  // only when it is written; bb_set is 0 until the first coordinate block.
  double ps_bb[4] = {0, 0, 0, 0};
  int bb_set = 0;
  long long ps_prevorg[2] = {0, 0};
  double ps_axislw = 0;  // widest axis line so far (mm); never reset
};
extern PsOutput ps_out_state;

struct PsCoordSystem {
  int ps_xorg = 150, ps_yorg = 460;
  double ps_pxlen = 120, ps_pylen = 80;
  double ps_sfx = 1, ps_sfy = 1, ps_rf = 0;
  double ps_xmin = 0, ps_xmax = 1, ps_ymin = 0, ps_ymax = 1;
  int ps_xlog = -1, ps_ylog = -1;
  double ps_xrange = 1, ps_yrange = 1;
  double ps_plotw = 0, ps_ploth = 0;
};
extern PsCoordSystem ps_cs;

// Commands.
int psfile();
int psetup();
int psclose_cmd();
// Finishes the current plot file (trailer, bounding box) and, unless keep
// is set, resets the output state; nothing when no file is open.
int psclose(int message, int freexp, int keep);

// Creates the plot file name with its header and prolog (state 1): 0, or
// -1 after its message.
int ps_create(const char* name);
// The header and prolog, and the coordinate block of ps_cs, into the
// object buffer.
void ps_prolog();
void ps_coordblock();
// Follows the transformation of the coordinate block of system c written
// after a block with origin prevx, prevy (as the interpreter reads it).
void ps_applyblock(const PsCoordSystem& c, long long prevx, long long prevy);
void psetup_synerr(const char* text, const char* p);

// ---------------------------------------------------------------------------
// The object buffer.

// Appends formatted text to the object being built (fixed formats only:
// user text goes through "%s").
void ps_out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Starts a new object buffer from the file's drawing state.
void ps_begin();
// Writes the buffer to the file and adds its marks to the bounding box:
// 0, or -1 after "Error: can't write to: %s".
int ps_commit();
// Drops the buffer and the marks recorded in it.
void ps_discard();
// The usual end of a plot command: commit (rc 0) or discard, the warning
// on skipped points, cmd_reset.  Returns rc, or -1 when the commit failed.
int ps_cmdend(int rc);
// Opens the next object: ps_nobj + 1 and the object line with the command.
void ps_objline(const char* text);

// ---------------------------------------------------------------------------
// Primitives.

int ps_cmdstart(int mode);
int ps_needcoord();
double ps_xpage(double x);
double ps_ypage(double y);
// Page coordinates a file can hold: finite and within +-1e7 points.  Points
// beyond are skipped as non-finite ones are (their numbers would not fit the
// writer's fields and no page shows them).
constexpr double PS_PAGEMAX = 1e7;
inline bool ps_onpage(double v) { return std::fabs(v) <= PS_PAGEMAX; }  // false for NaN
inline bool ps_onpage(double x, double y) { return ps_onpage(x) & ps_onpage(y); }
// Writes a user point; 0, or 1 when it was skipped as not finite.
int ps_point(double x, double y, int mode);
// Page-coordinate forms of moveto, lineto and rlineto (points skipped when
// not finite, as ps_point does).
int ps_pmoveto(double x, double y);
int ps_plineto(double x, double y);
void ps_rlineto(double dx, double dy, const char* fmt);
void ps_bbpoint(int pagecoords, double x, double y);
void ps_clip();
void ps_dash(int lt);
void ps_linewidth(double w);
void ps_grayfill(double g);
void ps_symbol(int type, double x, double y, double size);
void ps_ssiz(double s);
void ps_text(double x, double y, const char* text, double size, int align, int rot,
             int pagecoords);
void ps_numlabel(int n, double x, double y, double size, int mode);

// Drawing-state operators written as text and followed by the writer.
void ps_gsave();
void ps_grestore();
void ps_stroke();
void ps_fill();
void ps_closepath();
void ps_translate(double x, double y);
void ps_rotate(double deg);
// Records the extent of a text shown at the current point with the current
// font size (fsiz), alignment 0 left, 1 centred, 2 right, lowered by drop.
void ps_showbox(const char* text, double size, int align, double drop);
// Counts a point left out because it is not finite (ps_skipn: n points a
// command filtered itself).
void ps_skip();
void ps_skipn(long n);
// "newpath": the current path is dropped.
void ps_newpath();
// An arc of radius r about (cx, cy) from angle a1 to a2 (degrees) added to
// the path as "arc" does, with the line from the current point to its start.
void ps_tarc(double cx, double cy, double r, double a1, double a2);
// Marks the square of half size r about the page point (x, y) as drawn.
void ps_markround(double x, double y, double r);

// The usual start of a plot object: buffer, object line with the command,
// "gsave" and, unless nc=1, the clip of the plot area.
void ps_objstart();
// Widens the box by a user point unless nc=0.
void ps_widen(double x, double y);

// Metrics of a character of the text font at size 1: its advance and its
// ink box.
void ps_glyph(int code, double* w, double* x0, double* y0, double* x1, double* y1);

// The writer's followed state: reset for a new file; the transformation of
// a coordinate block; an area of page points of the current system marked
// as drawn; the current point moved as rmoveto does.
void ps_filestate_reset();
void ps_filestate_block(double tx, double ty, double rf, double sfx, double sfy);
void ps_markrect(double x0, double y0, double x1, double y1);
void ps_rmoveto(double dx, double dy);
// The same state followed for text the caller writes itself: gsave and
// grestore, path points, and the marks of a fill or stroke of the path.
void ps_push();
void ps_pop();
void ps_tmove(double x, double y);
void ps_tline(double x, double y);
void ps_markfill();
void ps_markstroke();
