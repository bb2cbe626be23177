// Command parameters: the ParamBlock, the common parameter parser, the
// parameter file slots and the end-of-command reset.
// Owns every command-parameter value a handler reads after par_parse (the
// global `par`), the minimiser settings that the parser only writes
// (`min_settings`), the tolerances kept across commands (`par_keep`), and
// the seams (`par_hooks`) through which the parser reaches the variable
// table, the expression compiler and the matrix table.
//
// A handler calls par_parse(text behind its keyword, rhs kind, required)
// and, on every return path after it, cmd_reset().
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "core/mem.h"

// Kinds of right-hand side a handler accepts.
enum RhsKind {
  RHS_NONE = 0,      // any "=" is an error
  RHS_OUTFILE = 1,   // output text file ("a" with ap=)
  RHS_INFILE = 2,    // input text file
  RHS_INT = 3,       // rhs_int
  RHS_VLIST = 4,     // variable list into v, v_lag
  RHS_PAIR = 5,      // rhs_x, rhs_y
  RHS_RANGE = 6,     // rhs_x(rhs_step)rhs_y
  RHS_LIST = 7,      // rhs_list, rhs_list_n
  RHS_TEXT = 8,      // par_text
  RHS_FUNC = 9,      // user-defined function, fn_type5
  RHS_RAWIN = 10,    // input file, raw
  RHS_EXPR = 11,     // expression in the compiler's buffers
  RHS_FUNCIV = 12,   // user-defined function with intervals, fn_type5
  RHS_RAWOUT = 13    // raw file for reading and writing, truncated
};

constexpr int PAR_NAMELEN = 120;  // file names: 120 characters (121 bytes)
constexpr int PAR_MAXFN = 100;    // fn= texts kept
constexpr int PAR_MAXMF = 50;     // merge files of mf=
constexpr int PAR_MAXMOD = 50;    // mod= strings
constexpr int PAR_MAXPS = 20;     // ps= patterns
constexpr int PAR_NSTR = 106;     // string slots par_str
// String slots beside the fn= texts.
constexpr int PS_STR = 100, PS_SEL = 101, PS_RC = 103;

// Every scalar parameter with its default.  par_parse assigns a fresh
// ParamScalars over the block before each parse: nothing is allocated.
struct ParamScalars {
  // Integers.
  int ap = 0, cg = 0, dim = 0, dir = 0, iv = 0, k = 0, l0 = 0, mix = 0, nc = 0, perm = 0, r = 0,
      seed = 0;
  std::int64_t s = 0;  // a file offset: 64 bits
  int log_par = 0, len = -1, m = 1, m_set = 0;
  int deg = 0, ni = 0, pl = 0, prn = 0, rt = 0, link_par = 0, lt = 1, lt_set = 0;
  int dopt = -1, min_par = -1, max_par = -1, mxcyc = -1, ns = -1, sn = -1, sn2 = -1;
  int scost = -1, scost_mat = -1, gn = 0, gn2 = 0, gnk = 0, n = 0, nq = 0, nbox = -1, nhp = 6;
  int nmp = 1, nw = 1, opt = 1, pmin = 1, ptyp = 1, noc = 1000, noc_set = 0, alg = 0;
  int maxcat = 1000, maxcat_set = 0, gt = 0, gt_i = 1, rr = 0, rr2 = 0, nn = 0, nn2 = 0,
      nn_set = 0;
  int ev = -1, ev2 = -1, ev3 = -1;
  // Doubles.
  double d = 0, gs = 0, ic = 0, sc = 0;
  int gs_set = 0, ic_set = 0, sc_set = 0;
  double sig = -1, msys = -5, idf = -1, idf2 = -1, rd = 0, rd2 = 0, a = 0, a2 = 0;
  int a_set = 0;
  double ab = 0, ab2 = 0;
  int ab_set = 0;
  double tl = 0, aerr = 0.0001, rerr = 0.0001;
  int aerr_set = 0, rerr_set = 0;
  double fs = 2, fss = 2, lw = 0.2;
  int fs_set = 0, fss_set = 0, lw_set = 0;
  double icost = -1, icost2 = -1;
  int icost_mat = -1;
  double cfrac = 0.5, eps = 0.000001;
  int eps_set = 0;
  double gd = 1, kgam = 1;
  int kgam_set = 0;
  double pxlen = 120, pylen = 80, mr = 2, ndigit = 15;
  int ndigit_set = 0;
  float rx = 0, rx_step = 0, rx_end = 0;
  int rx_set = 0;
  // Print formats (built at the end of every successful parse).
  int fmtw = 0, fmtp = 0, fmtset = 0;
  int tfmt_w = 10, tfmt_p = 4, tfmt_set = 0;
  int mfmt_w = 12, mfmt_p = 4, mfmt_set = 0;
  int pfmt_w = -19, pfmt_p = 11, pfmt_set = 0;
  int nfmt = 4, nfmt_set = 0;
  std::string fmtstr, tfmt_str, mfmt_str, pfmt_str, nfmt_str;
  char sepc = ' ';
  char fmtsep = ' ';
  // Flags.
  int arcdic = 0, transp = 0, screen = 0, csf = 0, rrisk = 0, sort_set = 0;
  int keep = 0, drop = 0;
  // Variables by name (slots, -1 none).
  int id = -1, org = -1, des = -1, ts = -1, tf = -1, cen = -1, trunc_par = -1, scale = -1,
      yw = -1, yl = -1, yh = -1, w = -1, g = -1;
  // Matrix names: mdef= and the result matrices (state 1 requested).
  char mdef_name[17] = {};
  int mdef_set = 0;
  char mpcov[17] = {}, mppar[17] = {}, mplog[17] = {}, mpgrad[17] = {}, mpres[17] = {};
  int mpcov_set = 0, mppar_set = 0, mplog_set = 0, mpgrad_set = 0, mpres_set = 0;
  // Index sets, indices 1 ... 10.
  int dm[11] = {}, sm[11] = {}, tst[11] = {}, sk[11] = {};
  // Number lists of fixed size.
  double pmval[10] = {};
  int pmval_n = 0;
  int res[10] = {};
  int res_n = 0;
  // Items counted for their commands, which read them from the text.
  int con_n = 0, lsecon_n = 0, prate_n = 0, xa_n = 0;
  // Texts: counts beside the stored strings.
  int dgrp_n = 0, xe_n = 0;
  char dsv[PAR_NAMELEN + 1] = {};
  int dsv_set = 0;
  // Right-hand side.
  int rhs_set = 0, rhs_int = 0;
  double rhs_x = 0, rhs_y = 0, rhs_step = 0;
  int fn_type5 = 0;
};

// The minimiser settings: par_parse stores what a command gives and never
// resets them; the minimiser sets their defaults before it parses.
struct MinSettings {
  int mina = 0, crit = 0, crit_set = 0, ccov = 0, mxit = 0, mxit_set = 0, mxitl = 0, sst = 0;
  double amue = 0, sred = 0, smin = 0, slen = 0, dscal = 0;
  int dscal_set = 0;
  double tolg = 0, tolf = 0, tolp = 0, tolv = 0, tols = 0, tolsg = 0, tolsp = 0;
};
extern MinSettings min_settings;

// Tolerances that keep the last value given for the whole run.
struct ParamKeep {
  double tolbw = 0.000001, tolbc = 0.0001, tolfd = 1e-10, tolfe = 1e-10;
};
extern ParamKeep par_keep;

// The parameter block: the scalars plus the lists, strings and files that
// par_reset frees and closes.
struct ParamBlock : ParamScalars {
  // Parameter files: stream, flag (level for df and prot) and name.
  std::FILE* rhs_fp = nullptr;   int rhs_open = 0;  char rhs_name[PAR_NAMELEN + 1] = {};
  std::FILE* df_fp = nullptr;    int df = 0;        char df_name[PAR_NAMELEN + 1] = {};
  std::FILE* pcov_fp = nullptr;  int pcov = 0;      char pcov_name[PAR_NAMELEN + 1] = {};
  std::FILE* pres_fp = nullptr;  int pres = 0;      char pres_name[PAR_NAMELEN + 1] = {};
  std::FILE* ppar_fp = nullptr;  int ppar = 0;      char ppar_name[PAR_NAMELEN + 1] = {};
  std::FILE* prot_fp = nullptr;  int prot = 0;      char prot_name[PAR_NAMELEN + 1] = {};
  std::FILE* pcf_fp = nullptr;   int pcf = 0;       char pcf_name[PAR_NAMELEN + 1] = {};
  std::FILE* pfn_fp = nullptr;   int pfn = 0;       char pfn_name[PAR_NAMELEN + 1] = {};
  std::FILE* ptab_fp = nullptr;  int ptab = 0;      char ptab_name[PAR_NAMELEN + 1] = {};
  std::FILE* ptab1_fp = nullptr; int ptab1 = 0;     char ptab1_name[PAR_NAMELEN + 1] = {};
  std::FILE* dnuq_fp = nullptr;  int dnuq = 0;      char dnuq_name[PAR_NAMELEN + 1] = {};
  std::FILE* dspss_fp = nullptr; int dspss = 0;     char dspss_name[PAR_NAMELEN + 1] = {};
  std::FILE* dvar_fp = nullptr;  int dvar = 0;      char dvar_name[PAR_NAMELEN + 1] = {};
  std::FILE* arcd_fp = nullptr;  int arcd = 0;      char arcd_name[PAR_NAMELEN + 1] = {};
  std::FILE* if1_fp = nullptr;   int if1 = 0;       char if1_name[PAR_NAMELEN + 1] = {};
  std::FILE* if2_fp = nullptr;   int if2 = 0;       char if2_name[PAR_NAMELEN + 1] = {};
  std::FILE* if_fp = nullptr;    int if_set = 0;    char if_name[PAR_NAMELEN + 1] = {};
  int if_par = 0;                   // if(keep)= 1, if(drop)= 2
  int pcov_done = 0, ppar_done = 0;  // the files have been written
  // Options of dvar(...).
  int dvar_fn = 0, dvar_pn = 0, dvar_p = 0, dvar_plist_n = 0;
  BookedVec<char> dvar_pname;       // 17 bytes per named option
  BookedVec<int> dvar_pnum, dvar_pkind;  // kind 2 p(name)=, 1 pn(name)=
  // Options of arcd(zoo=...,vdf=...).
  char arcd_zoo[PAR_NAMELEN + 1] = {}, arcd_vdf[PAR_NAMELEN + 1] = {};
  int arcd_zoo_set = 0, arcd_vdf_set = 0;
  // Merge files of mf=, each with its four bracketed numbers.
  int mf_n = 0;
  std::FILE* mf_fp[PAR_MAXMF] = {};
  char mf_name[PAR_MAXMF][PAR_NAMELEN + 1] = {};
  int mf_i1[PAR_MAXMF] = {}, mf_i2[PAR_MAXMF] = {}, mf_i3[PAR_MAXMF] = {}, mf_i4[PAR_MAXMF] = {};

  // String slots (NUL-terminated when not empty): 0 ... 99 fn= texts, 100
  // str=, 101 the sel= expression text, 103 rc=.
  BookedVec<char> par_str[PAR_NSTR];
  int fn_len[PAR_MAXFN] = {};
  int fn_n = 0, rc_len = 0;
  // The kept compilation of sel= (codes, constants, index fields).
  int sel = 0, sel_n = 0;
  BookedVec<int> sel_code, sel_idx;
  BookedVec<double> sel_val;
  // The general text of sm=[, vsel=, dgrp=, xe=, pfn(...) and kind 8.
  BookedVec<char> par_text;
  int par_text_len = 0;
  // Right-hand-side list of kind 7.
  BookedVec<double> rhs_list;
  int rhs_list_n = 0;
  // Variable lists (16-bit slots) and the print widths of their names.
  BookedVec<std::int16_t> v, v_lag, grp, mpgrad_v, mpres_v;
  int v_n = 0, v_lagn = 0, grp_n = 0, mpgrad_vn = 0, mpres_vn = 0;
  int v_namew = 0, grp_namew = 0, mpgrad_v_namew = 0, mpres_v_namew = 0;
  // The shared number list of t=, tp=, x=, gss=, qo=, qt=.
  BookedVec<double> t;
  int t_n = 0, qo = 0, qt = 0;
  // cn= integers.
  BookedVec<std::int32_t> cn;
  int cn_n = 0;
  // ps= patterns (codes: -4 '*', -2 '+', -3 '-', -1 '?').
  BookedVec<std::int16_t> ps[PAR_MAXPS];
  int ps_len[PAR_MAXPS] = {};
  int ps_n = 0;
  // xp= starting values with bounds.
  int xp = 0;
  BookedVec<double> xp_val, xp_lo, xp_hi;
  // box= pairs.
  int box_n = 0;
  BookedVec<double> box_lo, box_hi;
  // mod= strings.
  BookedVec<char> mod_str[PAR_MAXMOD];
  int mod_len[PAR_MAXMOD] = {};
  int mod_n = 0;
  // fmt0= ... fmt2= column formats.
  int fmtk_n[3] = {};
  BookedVec<int> fmtk_w[3], fmtk_p[3];
  BookedVec<std::string> fmtk_fmt[3];
};
extern ParamBlock par;

// Seams to the modules the parser and the shared routines reach.  They
// start at the owning modules' functions; tests may install fakes.
struct ParamHooks {
  // Compiles text; the result code, the item count and the three item arrays.
  int (*compile)(const char* text, int iv, int* n, const int** code, const double** value,
                 const int** index);
  // Evaluates n items for case cs; 0 or an evaluation error.
  int (*eval)(int cs, int n, const int* code, const double* value, int* index, double* out);
  int (*ufdefine)(const char* text, int flag, int* out_ntype5, int iv);
  // Reads a variable list; entries as vl_parse leaves them in vl_buf.
  const char* (*vlparse)(const char* text, int* count, int msg, int* ngroup,
                         const std::int16_t** entries);
  void (*vlfree)();
  int (*namewidth)(int n, const std::int16_t* list);
  int (*varkind)(int slot);
  const char* (*varname)(int slot);
  int (*varfind)(const char* name);
  int (*mxfind)(const char* name, int report);
  int (*mxcheck)(const char* name, int report);
  double (*getval)(int var, int cs);
  int (*ncases)();
  int (*wgtvar)();
  double (*tdist)(double t, double df);
  void (*rnfree)();
  void (*cerror)(int code);
};
extern ParamHooks par_hooks;
// The hooks of the owning modules.
ParamHooks par_hooks_default();

// Reads the parameter list and the right-hand side: 0, or -1 after its
// message.  Every parameter is reset first (the minimiser settings and
// par_keep excepted).
int par_parse(const char* text, int rhs_kind, int rhs_required);
// "Error: " with the first 20 characters of the text (" ..." when longer).
void par_itemerr(const char* item);
// Closes the parameter files and frees every parameter string and list.
void par_reset();
// The end-of-command reset: par_reset, then wk_freeall.  Returns 0.
int cmd_reset();
// Closes every open parameter file and clears its flag.  A file written to
// whose writes or close fail gives "Error: can't write output file: %s"
// and sets par_wfail.
void par_closefiles();
// Output files opened since a mark take their own names (appended files
// get their new text at the end) when the command succeeded (keep), and are
// removed otherwise; a protocol file (prot=) is kept either way.  -1 when
// one could not take its name or its text.
std::size_t par_outmark();
// Command handlers running (the dispatcher's count); 0: files opened by the
// parser take their names when par_closefiles closes them.
extern int par_outdepth;
int par_outcommit(std::size_t mark, bool keep);
// Removes an output file the running command is writing under a temporary
// name, so that neither it nor the name's earlier file changes; files
// written directly (devices, pipes, linked or other users' files) are left
// alone.
void par_dropfile(const char* path);
// Flushes the open parameter file fp and checks that every write to it
// succeeded: 0, or -1 after the message of par_closefiles (the command then
// fails).  A command calls it before it reports a file as written.
int par_filecheck(std::FILE* fp);
// Set when a parameter file could not be written; the dispatcher makes the
// command fail.
extern int par_wfail;

// Allocators of the parameter storage: free the old storage and, for n
// above 0, allocate n zeroed elements; 0, or -1 after "Insufficient memory."
int par_text_alloc(int n);
int par_str_alloc(int n);
int par_rc_alloc(int n);
int par_rhslist_alloc(int n);
int par_v_alloc(int n);
int par_vlag_alloc(int n);
int par_grp_alloc(int n);
int par_mpgradv_alloc(int n);
int par_mpresv_alloc(int n);
// n codes, n constants and n index fields plus a copy of the text; -2
// without a message on failure.
int par_sel_alloc(int n, const char* text);
// Frees the fn= texts.
int par_fn_alloc(int n);
