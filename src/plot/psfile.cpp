// The plot file: psfile=, psetup, psclose, the header and prolog, the
// coordinate blocks and the in-place patch of the bounding box.
#include "plot/ps.h"
#include "plot/xplot.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Produces the PostScript plot file from creation to close. psfile() opens it and writes header
// and prolog, psetup() parses the coordinate items and writes a coordinate block, and psclose()
// ends the page and patches the bounding box. Output is collected by ps_out() between ps_begin()
// and ps_commit(), so a block reaches the file, and its marks the bounding box, only at the
// commit. ps_out_state.ps_state orders the steps: 0 is no file, 1 a file without coordinates, 2
// ready for drawing. ps_cs holds the coordinate system in force and changes only when psetup()
// succeeds.
PsCoordSystem ps_cs;

namespace {

// ReEncodeSmall pops its operands in reverse: the code/name array, the new font name, the base
// font name. It copies every font entry except FID and duplicates the Encoding array, so the base
// font keeps its own encoding, then stores one name per code/name pair. spanvec must therefore
// hold complete pairs. It lists codes 8#0 to 8#37 and 8#200 to 8#377; the codes between keep the
// base font's glyphs.
const char* const ps_reencode =
    "/reencsmalldict 12 dict def % obtain dict for reencoding\n"
    "/ReEncodeSmall\n"
    "{\n"
    "    reencsmalldict begin\n"
    "    /newcodesandnames exch def\n"
    "    /newfontname exch def\n"
    "    /basefontname exch def\n"
    "    /basefontdict basefontname findfont def\n"
    "    /newfont basefontdict maxlength dict def\n"
    "    basefontdict\n"
    "    { exch dup /FID ne\n"
    "    { dup /Encoding eq\n"
    "    { exch dup length array copy newfont 3 1 roll put }\n"
    "    { exch newfont 3 1 roll put }\n"
    "    ifelse }\n"
    "    {pop pop }\n"
    "    ifelse }\n"
    "    forall\n"
    "    newfont /FontName newfontname put\n"
    "    newcodesandnames aload pop\n"
    "    newcodesandnames length 2 idiv\n"
    "    { newfont /Encoding get 3 1 roll put}\n"
    "    repeat newfontname newfont definefont pop\n"
    "    end \n"
    "} def\n"
"/spanvec [\n"
    "8#0 /NUL\n"
    "8#1 /Eth\n"
    "8#2 /eth\n"
    "8#3 /Lslash\n"
    "8#4 /lslash\n"
    "8#5 /Scaron\n"
    "8#6 /scaron\n"
    "8#7 /Yacute\n"
    "8#10 /yacute\n"
    "8#11 /HT\n"
    "8#12 /LF\n"
    "8#13 /Thorn\n"
    "8#14 /thorn\n"
    "8#15 /CR\n"
    "8#16 /Zcaron\n"
    "8#17 /zcaron\n"
    "8#20 /DLE\n"
    "8#21 /DC1\n"
    "8#22 /DC2\n"
    "8#23 /DC3\n"
    "8#24 /DC4\n"
    "8#25 /onehalf\n"
    "8#26 /onequarter\n"
    "8#27 /onesuperior\n"
    "8#30 /threequarters\n"
    "8#31 /threesuperior\n"
    "8#32 /twosuperior\n"
    "8#33 /brokenbar\n"
    "8#34 /minus\n"
    "8#35 /multiply\n"
    "8#36 /RS\n"
    "8#37 /US\n"
    "8#200 /Adieresis\n"
    "8#201 /Aring\n"
    "8#202 /Ccedilla\n"
    "8#203 /Eacute\n"
    "8#204 /Ntilde\n"
    "8#205 /Odieresis\n"
    "8#206 /Udieresis\n"
    "8#207 /aacute\n"
    "8#210 /agrave\n"
    "8#211 /acircumflex\n"
    "8#212 /adieresis\n"
    "8#213 /atilde\n"
    "8#214 /aring\n"
    "8#215 /ccedilla\n"
    "8#216 /eacute\n"
    "8#217 /egrave\n"
    "8#220 /ecircumflex\n"
    "8#221 /edieresis\n"
    "8#222 /iacute\n"
    "8#223 /igrave\n"
    "8#224 /icircumflex\n"
    "8#225 /idieresis\n"
    "8#226 /ntilde\n"
    "8#227 /oacute\n"
    "8#230 /ograve\n"
    "8#231 /ocircumflex\n"
    "8#232 /odieresis\n"
    "8#233 /otilde\n"
    "8#234 /uacute\n"
    "8#235 /ugrave\n"
    "8#236 /ucircumflex\n"
    "8#237 /udieresis\n"
    "8#240 /dagger\n"
    "8#241 /degree\n"
    "8#242 /cent\n"
    "8#243 /sterling\n"
    "8#244 /section\n"
    "8#245 /bullet\n"
    "8#246 /paragraph\n"
    "8#247 /germandbls\n"
    "8#250 /registered\n"
    "8#251 /copyright\n"
    "8#252 /trademark\n"
    "8#253 /acute\n"
    "8#254 /dieresis\n"
    "8#255 /notequal\n"
    "8#256 /AE\n"
    "8#257 /Oslash\n"
    "8#260 /infinity\n"
    "8#261 /plusminus\n"
    "8#262 /lessequal\n"
    "8#263 /greaterequal\n"
    "8#264 /yen\n"
    "8#265 /mu\n"
    "8#266 /Gamma\n"
    "8#267 /summation\n"
    "8#270 /product\n"
    "8#271 /pi\n"
    "8#272 /integral\n"
    "8#273 /ordfeminine\n"
    "8#274 /ordmasculine\n"
    "8#275 /Omega\n"
    "8#276 /ae\n"
    "8#277 /oslash\n"
    "8#300 /questiondown\n"
    "8#301 /exclamdown\n"
    "8#302 /logicalnot\n"
    "8#303 /radical\n"
    "8#304 /florin\n"
    "8#305 /approxequal\n"
    "8#306 /Delta\n"
    "8#307 /guillemotleft\n"
    "8#310 /guillemotright\n"
    "8#311 /ellipsis\n"
    "8#312 /nbspace\n"
    "8#313 /Agrave\n"
    "8#314 /Atilde\n"
    "8#315 /Otilde\n"
    "8#316 /OE\n"
    "8#317 /oe\n"
    "8#320 /endash\n"
    "8#321 /emdash\n"
    "8#322 /quotedblleft\n"
    "8#323 /quotedblright\n"
    "8#324 /quoteleft\n"
    "8#325 /quoteright\n"
    "8#326 /divide\n"
    "8#327 /lozenge\n"
    "8#330 /ydieresis\n"
    "8#331 /Ydieresis\n"
    "8#332 /fraction\n"
    "8#333 /currency\n"
    "8#334 /guilsinglleft\n"
    "8#335 /guilsinglright\n"
    "8#336 /fi\n"
    "8#337 /fl\n"
    "8#340 /daggerdbl\n"
    "8#341 /periodcentered\n"
    "8#342 /quotesinglbase\n"
    "8#343 /quotedblbase\n"
    "8#344 /perthousand\n"
    "8#345 /Acircumflex\n"
    "8#346 /Ecircumflex\n"
    "8#347 /Aacute\n"
    "8#350 /Edieresis\n"
    "8#351 /Egrave\n"
    "8#352 /Iacute\n"
    "8#353 /Icircumflex\n"
    "8#354 /Idieresis\n"
    "8#355 /Igrave\n"
    "8#356 /Oacute\n"
    "8#357 /Ocircumflex\n"
    "8#360 /apple\n"
    "8#361 /Ograve\n"
    "8#362 /Uacute\n"
    "8#363 /Ucircumflex\n"
    "8#364 /Ugrave\n"
    "8#365 /dotlessi\n"
    "8#366 /circumflex\n"
    "8#367 /tilde\n"
    "8#370 /macron\n"
    "8#371 /breve\n"
    "8#372 /dotaccent\n"
    "8#373 /ring\n"
    "8#374 /cedilla\n"
    "8#375 /hungarumlaut\n"
    "8#376 /ogonek\n"
    "8#377 /caron\n"
    "] def\n";

// Symbol procedures sized by ssiz, the half size. circle takes x and y from the stack, while the
// others draw relative to the current point. square, trian1, trian2 and rhomb open a gsave that
// they do not close: they whiten the interior and leave the outline as current path, so the caller
// must write stroke or fill and then grestore, as ps_symbol() does. cross and xsym balance their
// own gsave.
const char* const ps_symbols =
    "/invers {\n"
    "    1 setgray fill 0 setgray\n"
    "} def\n"
    "/circle {\n"
    "    newpath ssiz 0 360 arc\n"
    "} def\n"
    "/cross {\n"
    "    gsave\n"
    "    ssiz neg 0 rm ssiz 2 mul 0 rl\n"
    "    ssiz neg ssiz rm 0 ssiz 2 mul neg rl\n"
    "    stroke\n"
    "    grestore\n"
    "} def\n"
    "/xsym {\n"
    "    gsave\n"
    "    45 rotate    ssiz neg 0 rm ssiz 2 mul 0 rl\n"
    "    ssiz neg ssiz rm 0 ssiz 2 mul neg rl\n"
    "    stroke\n"
    "    grestore\n"
    "} def\n"
    "/square {\n"
    "    gsave\n"
    "    ssiz neg ssiz neg rm ssiz 2 mul 0 rl\n"
    "    0 ssiz 2 mul rl ssiz 2 mul neg 0 rl closepath\n"
    "    gsave 1 setgray fill 0 setgray grestore\n"
    "} def\n"
    "/trian1 {\n"
    "    gsave\n"
    "    ssiz neg ssiz neg rm ssiz 2 mul 0 rl\n"
    "    ssiz neg ssiz 2 mul rl closepath\n"
    "    gsave 1 setgray fill 0 setgray grestore\n"
    "} def\n"
    "/trian2 {\n"
    "    gsave\n"
    "    ssiz neg ssiz rm ssiz ssiz 2 mul neg rl\n"
    "    ssiz ssiz 2 mul rl closepath\n"
    "    gsave 1 setgray fill 0 setgray grestore\n"
    "} def\n"
    "/rhomb {\n"
    "    gsave\n"
    "    ssiz neg 0 rm ssiz ssiz neg rl\n"
    "    ssiz ssiz rl ssiz neg ssiz rl closepath\n"
    "    gsave 1 setgray fill 0 setgray grestore\n"
    "} def\n";

}  // namespace

// ---------------------------------------------------------------------------
// Header, prolog and coordinate blocks.

void ps_prolog() {
  // Only fills the object buffer; ps_create() resets the buffer before this call and commits it
  // afterwards.
  const PsOutput& o = ps_out_state;
  ps_out("%%!PS-Adobe-2.0 EPSF-1.2\n");
  ps_out("%%%%Title: %s\n", o.ps_filename);
  ps_out("%%%%Creator: NUQ %3.1lf\n", 6.3);
  // The CreationDate line has to stay directly above the BoundingBox line, because ps_patchbox()
  // finds the box by it.
  const char* d = date_text();
  ps_out("%%%%CreationDate: %s\n", *d ? d : "unknown");
  // Fixed-width placeholder, overwritten at close: 15 characters of keyword, four numbers of five,
  // three blanks and the newline make 39 bytes. Changing its length breaks the check in
  // ps_patchbox().
  ps_out("%%%%BoundingBox: 00000 00000 00000 00000\n");
  ps_out("%%%%BeginProlog\n");
  ps_out("/NUQdict 200 dict def %% define local dictionary\n");
  ps_out("NUQdict begin         %% push dictionary onto the dictionary stack\n");
  // Passed as an argument and not as the format, since the text holds a percent sign of its own.
  ps_out("%s", ps_reencode);
  ps_out("/m  {moveto} bind def\n");
  ps_out("/rm {rmoveto} bind def\n");
  ps_out("/l  {lineto} bind def\n");
  ps_out("/rl {rlineto} bind def\n\n");
  ps_out("/fsiz 0 def %% font size\n");
  ps_out("/FT {/TFont findfont fsiz scalefont setfont} bind def\n");
  ps_out("/FS {/Symbol findfont fsiz scalefont setfont} bind def\n\n");
  ps_out("/ssiz 1 def %% half size of symbol\n");
  ps_out("/lpt  0 def %% size of numerical labels\n");
  ps_out("/str 20 string def\n");
  ps_out("/xmin 0 def\n\n");
  ps_out("/center { %% center a string\n");
  ps_out("    dup stringwidth pop\n");
  ps_out("    2 div neg 0 rm\n");
  ps_out("} def\n");
  ps_out("/aright { %% right justified\n");
  ps_out("    dup stringwidth pop\n");
  ps_out("    neg 0 rm\n");
  ps_out("} def\n");
  // Moves left by the width of the label and down by a third of lpt, then keeps the leftmost x
  // reached in xmin.
  ps_out("/adjust { %% adjust for y axis labels\n");
  ps_out("    dup stringwidth pop\n");
  ps_out("    neg lpt 3 div neg rm\n");
  ps_out("    currentpoint pop xmin lt {currentpoint pop /xmin exch def} if\n");
  ps_out("} def\n");
  ps_out("%s", ps_symbols);
  ps_out("end         %% pop NUQdict off the dictionary stack\n");
  ps_out("%%%%EndProlog\n");
  // The dictionary was popped at the end of the prolog; it is pushed again so that short names
  // such as m, l and FT resolve in everything drawn later.
  ps_out("NUQdict begin\n");
  // Defines TFont, the font that FT selects; text cannot be shown with FT before this line has
  // run.
  ps_out("/Times-Roman /TFont spanvec ReEncodeSmall\n");
}

namespace {

// The plot area in whole points, rounded as the coordinate block reports it.
long long ps_whole(double v) { return static_cast<long long>(v + 0.5); }

}  // namespace

// Brings the writer's model of the transformation in step with a coordinate block. prevx and prevy
// are the origin of the block before, or 0,0 for the first one, since the file too translates by
// the difference only.
void ps_applyblock(const PsCoordSystem& c, long long prevx, long long prevy) {
  // The interpreter works with the printed factors.
  char t[3][64];
  // Printing and reading back gives the model the rounding of the file: a factor of 1.234 is
  // followed as 1.23, so extents are computed for what is really drawn.
  std::snprintf(t[0], sizeof t[0], "%5.2f", c.ps_rf);
  std::snprintf(t[1], sizeof t[1], "%5.2f", c.ps_sfx);
  std::snprintf(t[2], sizeof t[2], "%5.2f", c.ps_sfy);
  ps_filestate_block(static_cast<double>(c.ps_xorg - prevx), static_cast<double>(c.ps_yorg - prevy),
                     std::strtod(t[0], nullptr), std::strtod(t[1], nullptr),
                     std::strtod(t[2], nullptr));
}

// Writes the block for ps_cs into the object buffer, so the caller sets ps_cs and calls ps_begin()
// first and commits afterwards. Origins are written relative to the previous block: after 150,460
// a new origin of 300,460 gives xorg 150 and yorg 0.
void ps_coordblock() {
  PsOutput& o = ps_out_state;
  const PsCoordSystem& c = ps_cs;
  long long w = ps_whole(c.ps_plotw), h = ps_whole(c.ps_ploth);
  long long tx = c.ps_xorg - o.ps_prevorg[0], ty = c.ps_yorg - o.ps_prevorg[1];
  ps_out("\n%% define current coordinate system\n");
  ps_out("%% xorg=%d yorg=%d pxlen=%5.2lf pylen=%5.2lf\n", c.ps_xorg, c.ps_yorg, c.ps_pxlen,
         c.ps_pylen);
  ps_out("/xorg %lld def\n", tx);
  ps_out("/yorg %lld def\n", ty);
  ps_out("xorg yorg translate\n");
  // The plot area as the Part of the box that holds it, and as drawn in
  // the new system (rotated and scaled).
  ps_bbpoint(1, 0, 0);
  // ps_bbpoint() adds the origin from ps_cs itself, so the corners are passed relative to the plot
  // area.
  ps_bbpoint(1, static_cast<double>(w), static_cast<double>(h));
  ps_out("/rf %5.2f def rf rotate\n", c.ps_rf);
  ps_out("/sfx %5.2f def\n", c.ps_sfx);
  ps_out("/sfy %5.2f def\n", c.ps_sfy);
  ps_out("sfx sfy scale\n\n");
  // Must run before ps_markrect(), which maps the plot area through the transformation set here,
  // and before ps_prevorg is overwritten below.
  ps_applyblock(c, o.ps_prevorg[0], o.ps_prevorg[1]);
  ps_markrect(0, 0, c.ps_plotw, c.ps_ploth);
  // A comment to the interpreter that records the whole system in the file, including the user
  // ranges and log flags, which the operators above do not carry.
  ps_out("%%#Parameter: %d %d %lg %lg %lg %lg %lg %lg %d %d %lg %lg %lg\n", c.ps_xorg, c.ps_yorg,
         c.ps_pxlen, c.ps_pylen, c.ps_xmin, c.ps_ymin, c.ps_xmax, c.ps_ymax, c.ps_xlog, c.ps_ylog,
         c.ps_sfx, c.ps_sfy, c.ps_rf);
  // From here on the next block is relative to this origin; psetup() puts the old values back when
  // the commit fails.
  o.ps_prevorg[0] = c.ps_xorg;
  o.ps_prevorg[1] = c.ps_yorg;
}

// ---------------------------------------------------------------------------
// psfile=

int ps_create(const char* name) {
  // Opens and truncates the file, then writes the prolog; 0 on success, -1 on failure. The caller
  // closes a file still open beforehand, because ps_file is simply replaced here. When the open
  // fails, the output state is untouched.
  PsOutput& o = ps_out_state;
  std::FILE* fp = std::fopen(name, "w");
  if (!fp) {
    msg_print("Error: can't create: %s\n", name);
    return -1;
  }
  std::snprintf(o.ps_filename, sizeof o.ps_filename, "%s", name);
  o.ps_file = fp;
  ps_filestate_reset();
  ps_prolog();
  // The commit also flushes, so a full disk shows up here and not at the first plot. ps_commit()
  // prints the error itself.
  if (ps_commit() != 0) {
    std::fclose(fp);
    o.ps_file = nullptr;
    o.ps_state = 0;
    return -1;
  }
  // The file is open but has no coordinates yet: ps_needcoord() refuses drawing until psetup()
  // raises the state to 2.
  o.ps_state = 1;
  // ps_objline() counts up before it prints, so the first object in the file is number 1.
  o.ps_nobj = 0;
  return 0;
}

int psfile() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  // The name starts after the seven characters of "psfile=".
  const char* name = cmdbuf + 7;
  // Checked before the current file is closed, so a name that is too long leaves the running plot
  // open.
  if (std::strlen(name) > static_cast<std::size_t>(PS_NAMELEN)) {
    msg_print("Error: file name too long.\n");
    cmd_reset();
    return -1;
  }
  PsOutput& o = ps_out_state;
  if (o.ps_state != 0) {
    msg_print("Current PostScript file will be closed.\n");
    // Closing comes before creating: if the new file has the same name, the old one must be
    // finished and patched before it is truncated. It also means that a failed create leaves no
    // plot file open.
    psclose(0, 1, 0);
  }
  if (ps_create(name) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Opened new PostScript file: %s\n", name);
  cmd_reset();
  return 0;
}

// ---------------------------------------------------------------------------
// psetup

void psetup_synerr(const char* text, const char* p) {
  (void)text;
  // p is the place where reading stopped. An empty rest means the text ended where "," or ")" was
  // expected; otherwise at most 20 characters of it are shown, followed by " ..." if there are
  // more.
  msg_print("Syntax error: ");
  if (*p == '\0') {
    msg_print("check brackets and semicolon.\n");
    return;
  }
  std::size_t n = std::strlen(p);
  msg_print("%.*s%s\n", static_cast<int>(n > 20 ? 20 : n), p, n > 20 ? " ..." : "");
}

namespace {

// A real number as the items write it: read with strtod, the position
// moved over the run of characters a number is made of.
bool item_real(const char*& p, double* v) {
  // Overflow is not refused here: 1e999 comes back as infinity, and the range or isfinite tests of
  // the callers turn it down.
  char* e = nullptr;
  errno = 0;
  double x = std::strtod(p, &e);
  if (e == p) return false;
  const char* q = p;
  while (*q && std::strchr("0123456789+-.Ee", *q)) q++;
  // Words such as "inf" or "nan" are accepted by strtod but contain no leading number character,
  // so they end here.
  if (q == p) return false;
  *v = x;
  p = q;
  return true;
}

// Reads a decimal integer with optional sign. p and the result are left alone on failure.
bool item_int(const char*& p, int* v) {
  const char* q = p;
  if (*q == '+' || *q == '-') q++;
  // strtol would skip leading blanks; asking for a digit right after the sign rules them out.
  if (*q < '0' || *q > '9') return false;
  char* e = nullptr;
  errno = 0;
  long x = std::strtol(p, &e, 10);
  // Values that fit a long but not an int are refused too, for example 3000000000 where long has
  // 64 bits.
  if (errno != 0 || x < INT_MIN || x > INT_MAX) return false;
  *v = static_cast<int>(x);
  p = e;
  return true;
}

// Prefix match; p moves past the key only when all of it is there.
bool item_key(const char*& p, const char* key) {
  std::size_t n = std::strlen(key);
  if (std::strncmp(p, key, n) != 0) return false;
  p += n;
  return true;
}

// A pair of reals "a,b" with a < b, both and their difference finite.
bool item_range(const char*& p, double* a, double* b) {
  // On failure p may already have moved and a or b been written, so callers pass a scratch
  // position and local variables.
  if (!item_real(p, a) || *p != ',') return false;
  p++;
  if (!item_real(p, b)) return false;
  // The difference is tested as well because psetup() stores it as the axis range: -1e308,1e308
  // are both finite, but their difference overflows.
  return *a < *b && std::isfinite(*a) && std::isfinite(*b) && std::isfinite(*b - *a);
}

// One item at p into c; the position after it, or nullptr when no pattern
// matches with its condition.
const char* psetup_item(const char* p, PsCoordSystem& c) {
  // Each pattern starts again from p through q, since a failed attempt may have moved q. c is
  // written only after a whole pattern and its conditions have matched, so a rejected item changes
  // nothing.
  const char* q;
  double a, b;
  int k, k2;
  q = p;
  if (item_key(q, "pxlen=") && item_real(q, &a) && a > 0 && a <= 10000) {
    c.ps_pxlen = a;
    return q;
  }
  q = p;
  if (item_key(q, "pylen=") && item_real(q, &a) && a > 0 && a <= 10000) {
    c.ps_pylen = a;
    return q;
  }
  q = p;
  // The comma expression steps over the "," before the second number is read. Negative origins are
  // allowed.
  if (item_key(q, "psorg=") && item_int(q, &k) && *q == ',' && (++q, item_int(q, &k2))) {
    c.ps_xorg = k;
    c.ps_yorg = k2;
    return q;
  }
  q = p;
  // Factors below 0.005 would be written as 0.00, a scale that no
  // interpreter can draw with.
  if (item_key(q, "psscal=") && item_real(q, &a) && *q == ',' && (++q, item_real(q, &b)) &&
      a >= 0.005 && b >= 0.005 && std::isfinite(a) && std::isfinite(b)) {
    c.ps_sfx = a;
    c.ps_sfy = b;
    return q;
  }
  q = p;
  // 360 itself is refused, not wrapped to 0.
  if (item_key(q, "psrot=") && item_real(q, &a) && a >= 0 && a < 360) {
    c.ps_rf = a;
    return q;
  }
  // Both axes share two forms: "pxa(log=1)=1,1000" gives a logarithmic axis from 1 to 1000, and
  // "pxa=0,10" a linear one.
  for (int axis = 0; axis < 2; axis++) {
    const char* key = axis == 0 ? "pxa(log=" : "pya(log=";
    const char* key2 = axis == 0 ? "pxa=" : "pya=";
    q = p;
    // A log axis needs a > 0; as a < b, both ends are then positive, which ps_map() relies on when
    // it divides by the minimum and takes logarithms. log=0 means linear, and other flags do not
    // match.
    if (item_key(q, key) && item_int(q, &k) && item_key(q, ")=") && item_range(q, &a, &b) &&
        (k == 0 || (k == 1 && a > 0))) {
      (axis == 0 ? c.ps_xmin : c.ps_ymin) = a;
      (axis == 0 ? c.ps_xmax : c.ps_ymax) = b;
      (axis == 0 ? c.ps_xlog : c.ps_ylog) = k;
      return q;
    }
    q = p;
    if (item_key(q, key2) && item_range(q, &a, &b)) {
      (axis == 0 ? c.ps_xmin : c.ps_ymin) = a;
      (axis == 0 ? c.ps_xmax : c.ps_ymax) = b;
      (axis == 0 ? c.ps_xlog : c.ps_ylog) = 0;
      return q;
    }
  }
  return nullptr;
}

}  // namespace

// Parses into a local copy and installs it in ps_cs only when all items are read and both axes are
// known, so a syntax error leaves the old system in force. Returns 0 or -1.
int psetup() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  PsOutput& o = ps_out_state;
  if (o.ps_state == 0) {
    msg_print("Error: need a PostScript file.\n");
    cmd_reset();
    return -1;
  }
  PsCoordSystem c = ps_cs;
  // -1 marks an axis as not given. Items left out take the defaults below, not the values of the
  // previous system, and the ranges must be stated each time.
  c.ps_xlog = c.ps_ylog = -1;
  c.ps_xorg = 150;
  c.ps_yorg = 460;
  c.ps_sfx = c.ps_sfy = 1.0;
  c.ps_rf = 0;
  c.ps_pxlen = 120;
  c.ps_pylen = 80;
  // Items are separated by "," and end with ")", each replaced by a NUL in
  // a copy of the text so that reading stops at the end of an item.
  std::string text(cmdbuf + 6);
  // A bare "psetup" is no syntax error; it falls through to the message about missing logical
  // coordinates.
  if (!text.empty()) {
    if (text[0] != '(') {
      psetup_synerr(text.c_str(), text.c_str());
      cmd_reset();
      return -1;
    }
    std::size_t i = 1;
    while (i < text.size()) {
      const char* p = text.c_str() + i;
      const char* q = psetup_item(p, c);
      // When nothing matches, the character at the item's start decides: a "," or ")" there passes
      // as an empty item, while anything else is a syntax error reported from that point.
      if (!q) q = p;
      // Also catches text trailing a good item: "pxlen=50x," is reported from the "x". For
      // "(pxa=0,1" q stands on the final NUL, which leads to the hint about brackets.
      if (*q != ',' && *q != ')') {
        psetup_synerr(text.c_str(), q);
        cmd_reset();
        return -1;
      }
      std::size_t at = static_cast<std::size_t>(q - text.c_str());
      // The comma inside a pair such as "0,10" was consumed by the item itself, so only separators
      // are replaced.
      text[at] = '\0';
      i = at + 1;
      while (i < text.size() && text[i] == '\0') i++;
    }
  }
  if (c.ps_xlog == -1 || c.ps_ylog == -1) {
    msg_print("Error: need logical coordinates (pxa and pya parameters).\n");
    cmd_reset();
    return -1;
  }
  // Derived values that the mapping and the coordinate block read; they have to follow every
  // change of the limits or lengths.
  c.ps_xrange = c.ps_xmax - c.ps_xmin;
  c.ps_yrange = c.ps_ymax - c.ps_ymin;
  c.ps_plotw = ps_mm * c.ps_pxlen;
  c.ps_ploth = ps_mm * c.ps_pylen;
  long long w = ps_whole(c.ps_plotw), h = ps_whole(c.ps_ploth);
  msg_print("Creating a new coordinate system.\n");
  msg_print("Size (width x height in mm): %g x %g\n", c.ps_pxlen, c.ps_pylen);
  // The axis ends are the origin plus the plot size before scaling and rotation.
  msg_print("PostScript coordinates. X-axis: %d,%lld  Y-axis: %d,%lld\n", c.ps_xorg,
            c.ps_xorg + w, c.ps_yorg, c.ps_yorg + h);
  msg_print("Origin (PostScript x and y coordinates): %d,%d\n", c.ps_xorg, c.ps_yorg);
  msg_print("Scaling (x and y axis): %g,%g\n", c.ps_sfx, c.ps_sfy);
  msg_print("Rotation (degrees): %g\n\n", c.ps_rf);
  // Kept for the rollback, since ps_coordblock() overwrites ps_prevorg before it is known whether
  // the write succeeds.
  PsCoordSystem old = ps_cs;
  long long oldprev[2] = {o.ps_prevorg[0], o.ps_prevorg[1]};
  // Has to precede ps_coordblock(), which reads ps_cs both directly and through ps_bbpoint().
  ps_cs = c;
  ps_begin();
  ps_coordblock();
  // After a failed write the old system and origin return, and ps_state keeps its value, so an
  // earlier coordinate system stays usable.
  if (ps_commit() != 0) {
    ps_cs = old;
    o.ps_prevorg[0] = oldprev[0];
    o.ps_prevorg[1] = oldprev[1];
    cmd_reset();
    return -1;
  }
  msg_print("User coordinates X axis: %lg,%lg ", c.ps_xmin, c.ps_xmax);
  if (c.ps_xlog == 1) msg_print("(logarithmic)");
  msg_print("\nUser coordinates Y axis: %lg,%lg ", c.ps_ymin, c.ps_ymax);
  if (c.ps_ylog == 1) msg_print("(logarithmic)");
  msg_print("\n");
  o.ps_state = 2;
  cmd_reset();
  return 0;
}

// ---------------------------------------------------------------------------
// psclose

namespace {

// Overwrites the placeholder line after the CreationDate line with the box
// rounded outward; false when the file cannot be updated.
bool ps_patchbox(const char* name, const int box[4]) {
  // "r+" keeps the contents. The handle used for writing must be closed before, so that the whole
  // header is on disk.
  std::FILE* fp = std::fopen(name, "r+");
  if (!fp) return false;
  // Only a regular file can be read back and patched in place: a device
  // or a pipe would be read without end.
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(fp);
    return false;
  }
  char line[132];
  bool at_start = true, done = false;
  // fgets hands out a long line in pieces of up to 131 characters. at_start is true only for the
  // first piece, so "CreationDate" further along a long title line is not taken for the header
  // line.
  while (std::fgets(line, sizeof line, fp)) {
    std::size_t n = std::strlen(line);
    bool whole = n > 0 && line[n - 1] == '\n';
    if (at_start && n >= 14 && std::strncmp(line + 2, "CreationDate", 12) == 0 && whole) {
      // Start of the line that follows CreationDate, the place the patch goes back to.
      long pos = std::ftell(fp);
      char next[64];
      // The next line must be the placeholder (or a box written over it
      // before the file was re-opened): the patch has its length.
      if (pos < 0 || !std::fgets(next, sizeof next, fp) ||
          std::strncmp(next, "%%BoundingBox: ", 15) != 0 || std::strlen(next) != 39)
        break;
      // Besides returning to the box line, this seek is required by C between reading and writing
      // on one stream.
      if (std::fseek(fp, pos, SEEK_SET) != 0) break;
      // Four fields of five characters reproduce the 39 bytes of the placeholder exactly;
      // psclose() limits the values to -9999..99999 for this reason.
      if (std::fprintf(fp, "%%%%BoundingBox: %5d %5d %5d %5d\n", box[0], box[1], box[2],
                       box[3]) < 0)
        break;
      done = true;
      break;
    }
    at_start = whole;
  }
  // Buffered output may fail only at the close, so success is decided here.
  if (std::fclose(fp) != 0) done = false;
  return done;
}

}  // namespace

// Finishes the plot file if there is one. message 1 reports the name, freexp 1 calls xp_alloc(0),
// and keep 1 preserves state, box, origin and object counter although the file is closed. Returns
// -1 when writing or patching failed, yet the cleanup at the end still runs.
int psclose(int message, int freexp, int keep) {
  PsOutput& o = ps_out_state;
  int rc = 0;
  if (o.ps_state != 0) {
    if (message == 1) msg_print("> Closed current PostScript file: %s\n", o.ps_filename);
    bool ok = true;
    // After a close with keep 1 ps_file is null while ps_state is not 0; a later call then goes
    // straight to the patch.
    if (o.ps_file) {
      if (std::fputs("showpage\n", o.ps_file) < 0) ok = false;
      if (std::fclose(o.ps_file) != 0) ok = false;
      o.ps_file = nullptr;
    }
    if (!ok) {
      msg_print("Error: can't write to: %s\n", o.ps_filename);
      rc = -1;
    }
    // Without coordinates the placeholder of zeros stays as it is.
    if (o.ps_state == 2) {
      int box[4] = {0, 0, 0, 0};
      bool limited = false;
      if (o.bb_set) {
        for (int i = 0; i < 4; i++) {
          // Lower left goes down and upper right goes up, so no mark is cut: 12.3 becomes 12 and
          // 200.1 becomes 201.
          double v = i < 2 ? std::floor(o.ps_bb[i]) : std::ceil(o.ps_bb[i]);
          // Written as a negation so that a NaN is caught as well, before the conversion to int.
          if (!(v >= -9999)) {
            v = -9999;
            limited = true;
          } else if (v > 99999) {
            v = 99999;
            limited = true;
          }
          box[i] = static_cast<int>(v);
        }
      }
      if (limited) msg_print("Warning: bounding box limited.\n");
      if (!ps_patchbox(o.ps_filename, box)) {
        msg_print("\nError: can't update bounding box information in %s.\n", o.ps_filename);
        rc = -1;
      }
    }
  }
  // The next file must start with an empty box and a previous origin of 0,0, as its first
  // coordinate block is written relative to that.
  if (keep != 1) {
    o.ps_state = 0;
    o.ps_bb[0] = o.ps_bb[1] = o.ps_bb[2] = o.ps_bb[3] = 0;
    o.bb_set = 0;
    o.ps_prevorg[0] = o.ps_prevorg[1] = 0;
    o.ps_nobj = 0;
  }
  if (freexp == 1) xp_alloc(0);
  return rc;
}

// The command form: reports the file name and resets everything. With no file open it prints
// nothing and returns 0.
int psclose_cmd() {
  int r = psclose(1, 1, 0);
  cmd_reset();
  return r;
}
