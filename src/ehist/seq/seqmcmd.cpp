// The command seqm: optimal-matching distances between the sequences of one
// structure (all pairs of cases, a random sample of pairs, or every case
// against reference cases) or between the parallel sequences of two
// structures in every case, with a test file of the costs and matrices and
// an nvar( description of the records.
#include "core/cmd.h"
#include "core/matwrite.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/seq/seq.h"
#include "ehist/seq/seqm.h"
#include "expr/random.h"
#include "matrix/mxtab.h"
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Releases the matrices and the cost and sequence buffers, then resets the command. Each return of
// seqm_cmd goes through here, also those before seqm_costs or seqm_init has allocated anything,
// and r is passed on as the command's result.
int done(int r) {
  seqm_init(0);
  seqm_costs(0);
  cmd_reset();
  return r;
}

// Writes an m x n single-precision matrix (row-major from element 0) with
// the fmt= format.
void test_matrix(std::FILE* fp, int m, int n, const float* a) {
  // The writer is given data that starts at element 1, as the values behind mx_data do, so the
  // copy has one unused element in front: a 2 x 2 matrix a[0 .. 3] moves to one[1 .. 4].
  std::vector<float> one(static_cast<std::size_t>(m) * n + 1);
  std::memcpy(one.data() + 1, a, sizeof(float) * static_cast<std::size_t>(m) * n);
  fmat_writef(m, n, one.data(), par.fmtstr.c_str(), fp);
}

// Needs the costs to be set up already, since it prints L, ns, c and S from the shared state.
void test_header(std::FILE* fp) {
  const SeqmState& s = seqm;
  std::fprintf(fp, "Optimal matching test output file.\nNumber of states: %d\nMax sequence lenght: %d\n",
               s.ns, s.L);
  if (s.affine) {
    std::fprintf(fp, "\nLinear indel cost function: alpha=%lg, beta=%lg.\n", par.icost, par.icost2);
  } else {
    std::fputs("\nIndel cost\n", fp);
    test_matrix(fp, 1, s.L, s.c.data());
  }
  // A cost matrix takes precedence over scost=, as in seqm_costs. The table is printed for a given
  // matrix and for the default costs; for scost=1 a line of text stands in its place.
  if (par.scost_mat >= 0 || (par.scost != 1 && par.scost != 2)) {
    std::fputs("\nSubstitution cost\n", fp);
    test_matrix(fp, s.ns, s.ns, s.S.data());
  } else if (par.scost == 1) {
    std::fputs("\nSubstitution cost: absolute difference.\n", fp);
  }
  std::fputs("\n", fp);
}

// Must run between seqm_init and the first alignment, which overwrites the inner cells. At this
// point only the boundaries have been set, so row 0 and column 0 are the part to look at.
void test_initial(std::FILE* fp) {
  const SeqmState& s = seqm;
  std::fputs("Initial D matrix\n", fp);
  test_matrix(fp, s.W, s.W, s.D.data());
  if (s.affine) {
    std::fputs("\nInitial E matrix\n", fp);
    test_matrix(fp, s.W, s.W, s.E.data());
    std::fputs("\nInitial F matrix\n", fp);
    test_matrix(fp, s.W, s.W, s.F.data());
  }
  std::fputs("\n", fp);
}

// x holds state indices, which are translated to state values through the list of the first
// structure. This also fits sequence B of a second structure, because seqm_cmd insists on
// identical state spaces.
void test_seq(std::FILE* fp, const char* which, int cs, const std::int32_t* x, int len) {
  const BookedVec<std::int16_t>& list = seq_tab.space[seqm.slot].list;
  std::fprintf(fp, "Sequence %s (case number %d)\n", which, cs + 1);
  for (int k = 0; k < len; k++) std::fprintf(fp, " %2d", list[static_cast<std::size_t>(x[k])]);
  std::fputs("\n", fp);
}

// One matrix of the last alignment in the layout of the test output.
void test_after(std::FILE* fp, char letter, const float* M) {
  const SeqmState& s = seqm;
  const BookedVec<std::int16_t>& list = seq_tab.space[s.slot].list;
  std::fprintf(fp, "%c Matrix  ", letter);
  for (int j = 0; j <= s.n; j++) std::fprintf(fp, "%7d ", j);
  std::fputs("\n         ", fp);
  // The rule covers the n + 1 columns 0 ... n, each 8 characters wide: 8 n + 8.
  fprt_nchar(fp, '-', 8 * s.n + 8, 1);
  // Column j stands for the first j elements of B, so column 0 has no state and B[0] is printed
  // below column 1.
  std::fputs("                B ", fp);
  for (int j = 0; j < s.n; j++) std::fprintf(fp, "%7d ", list[static_cast<std::size_t>(s.B[static_cast<std::size_t>(j)])]);
  std::fputs("\n         ", fp);
  fprt_nchar(fp, '-', 8 * s.n + 8, 1);
  // Row r stands for the first r elements of A and is labelled with A[r - 1]. The matrices keep
  // their row width W even if the sequences are shorter than L, which is why the cell offset uses
  // W and not n + 1.
  for (int r = 0; r <= s.m; r++) {
    if (r == 0) std::fprintf(fp, "%4d   A |", r);
    else std::fprintf(fp, "%4d %3d |", r, list[static_cast<std::size_t>(s.A[static_cast<std::size_t>(r) - 1])]);
    // D outside the band of max= is unreachable.
    for (int j = 0; j <= s.n; j++)
      std::fprintf(fp, "%7.2f ", static_cast<double>(letter == 'D' ? seqm_cell(r, j)
                                                     : M[static_cast<std::size_t>(r) * s.W + j]));
    std::fputs("\n", fp);
  }
  std::fputs("\n", fp);
}

// The alignment of the sequences in A and B (lengths m, n) with its test
// output and progress line.
long long alignments = 0;
// Expects A, B, m and n in the shared state and leaves the matrices of this pair there for
// dist_part. The arguments ca and cb are case indices from 0 and serve the test output only.
float align(int ca, int cb) {
  SeqmState& s = seqm;
  // With rr=1 both sequences are cut to the length of the shorter one: lengths 5 and 3 become 3
  // and 3. The cut stays in s.m and s.n, so callers that print these after the call report the cut
  // lengths, and they have to set both again before the next pair.
  if (par.rr == 1) s.m = s.n = imin(s.m, s.n);
  std::FILE* df = par.df_fp;
  if (df && par.tst[2]) {
    test_seq(df, "A", ca, s.A.data(), s.m);
    test_seq(df, "B", cb, s.B.data(), s.n);
    std::fputs("\n", df);
  }
  float d = seqm_dp();
  // The matrices can be shown only after seqm_dp and before the next alignment reuses them.
  if (df && par.tst[3]) {
    test_after(df, 'D', s.D.data());
    if (s.affine) {
      test_after(df, 'E', s.E.data());
      test_after(df, 'F', s.F.data());
    }
  }
  alignments++;
  // The carriage return lets the next progress message overwrite this one.
  if (silent < 2 && alignments % 100 == 0) std::fprintf(stderr, "Done: %7lld     %c", alignments, '\r');
  return d;
}

// Writes the distance fields of one record. The number of fields depends on s= and L but not on
// the lengths of the pair: L distances for s=1, otherwise one distance, followed for s=2 by a
// length and L states. The helpers read the matrices of the last alignment, so this has to follow
// align directly.
void dist_part(std::FILE* fp, float d) {
  if (par.s == 1) {
    seqm_tdist(fp);
    return;
  }
  std::fprintf(fp, par.tfmt_str.c_str(), static_cast<double>(d));
  if (par.s == 2) seqm_palign(fp);
}

// Describes the columns of the output file. The running number col must advance exactly as
// seqm_cmd writes the fields, so a change to the record layout has to be made in both places.
// Example for pairs with s=2 and L=4: case numbers and lengths take columns 1 to 4, the distance
// 5, LCSL 6, LCS1 to LCS4 7 to 10, and the first v= variable starts at 11.
int seqm_desc(int method, const char* datafile, long records, const std::vector<int>& refs) {
  std::FILE* fp = par.dnuq_fp;
  const int L = seqm.L, w = par.tfmt_w, p = par.tfmt_p;
  seq_deschead(fp, datafile, records);
  int col = 1;
  // The distance of a pair, with s=2 the common subsequence.
  auto dist_lcs = [&](int& c) {
    std::fprintf(fp, "  DIST  <4>[%d.%d] = c%-3d, # distance\n", w, p, c++);
    // seqm_costs has already set s=2 back to 0 if the costs are not the default ones, so the
    // description and dist_part agree on whether these columns exist.
    if (par.s != 2) return;
    std::fprintf(fp, "  LCSL  <2>[4.0] = c%-3d, # length of LCS\n", c++);
    for (int t = 1; t <= L; t++) std::fprintf(fp, "  LCS%d <2>[2.0] = c%-3d, # LCS t=%d\n", t, c++, t);
  };
  if (method == 1 && !refs.empty()) {
    std::fprintf(fp, "  SEQ1N <5>[6.0] = c%-3d, # sequence A case number\n", col++);
    std::fprintf(fp, "  SEQ1L <2>[6.0] = c%-3d, # sequence A length\n", col++);
    // Each reference case contributes one block of columns, in the order of refs and without the
    // cases dropped as unusable. With cn=7,3, s=1 and L=2 the names DIST7_1, DIST7_2, DIST3_1,
    // DIST3_2 get columns 3 to 6.
    for (int cn : refs) {
      if (par.s == 1) {
        for (int t = 1; t <= L; t++)
          std::fprintf(fp, "  DIST%d_%d <4>[%d.%d] = c%-3d, # distance, t=%d, cn=%d\n", cn, t, w, p,
                       col++, t, cn);
        continue;
      }
      std::fprintf(fp, "  DIST%d <4>[%d.%d] = c%-3d, # distance to sequence cn=%d\n", cn, w, p, col++,
                   cn);
      if (par.s == 2) {
        std::fprintf(fp, "  LCSL%d <2>[4.0] = c%-3d, # length of LCS, cn=%d\n", cn, col++, cn);
        for (int t = 1; t <= L; t++)
          std::fprintf(fp, "  LCS%d_%d <2>[2.0] = c%-3d, # LCS t=%d, cn=%d\n", cn, t, col++, t, cn);
      }
    }
    for (int i = 0; i < par.v_n; i++) {
      int v = par.v[static_cast<std::size_t>(i)];
      std::fprintf(fp, "  %s_A <%d>[%d.%d] = c%-3d, # sequence A\n", vt_name[v], vt_stype[v],
                   vt_pwidth[v], vt_pdec[v], col++);
    }
  } else if (method == 1) {
    std::fprintf(fp, "  SEQ1N <5>[6.0] = c%-3d, # sequence A case number\n", col++);
    std::fprintf(fp, "  SEQ2N <5>[6.0] = c%-3d, # sequence B case number\n", col++);
    std::fprintf(fp, "  SEQ1L <2>[6.0] = c%-3d, # sequence A length\n", col++);
    std::fprintf(fp, "  SEQ2L <2>[6.0] = c%-3d, # sequence B length\n", col++);
    if (par.s == 1) {
      for (int t = 1; t <= L; t++)
        std::fprintf(fp, "  DIST%d <4>[%d.%d] = c%-3d, # distance, time %d\n", t, w, p, col++, t);
    } else {
      dist_lcs(col);
    }
    // The values of A and B alternate variable by variable, as the loop at the end of each pair
    // record writes them.
    for (int i = 0; i < par.v_n; i++) {
      int v = par.v[static_cast<std::size_t>(i)];
      std::fprintf(fp, "  %s_A <%d>[%d.%d] = c%-3d, # sequence A\n", vt_name[v], vt_stype[v],
                   vt_pwidth[v], vt_pdec[v], col++);
      std::fprintf(fp, "  %s_B <%d>[%d.%d] = c%-3d, # sequence B\n", vt_name[v], vt_stype[v],
                   vt_pwidth[v], vt_pdec[v], col++);
    }
  } else {
    std::fprintf(fp, "  SEQN  <5>[6.0] = c%-3d, # case number\n", col++);
    std::fprintf(fp, "  SEQ1L <2>[6.0] = c%-3d, # sequence A length\n", col++);
    std::fprintf(fp, "  SEQ2L <2>[6.0] = c%-3d, # sequence B length\n", col++);
    if (par.s == 1) {
      // For parallel sequences the names carry the number of the first structure, counted from 1,
      // before the time point.
      for (int t = 1; t <= L; t++)
        std::fprintf(fp, "  DIST%d_%d <4>[%d.%d] = c%-3d, # distance, t=%d\n", seqm.slot + 1, t, w, p,
                     col++, t);
    } else {
      dist_lcs(col);
    }
    seq_descv(fp, col, "%-3d");
  }
  std::fputs(");\n", fp);
  return seq_descclose();
}

}  // namespace

// Runs the command in a fixed order: the structure and time range give L and ns, seqm_costs needs
// these, seqm_init needs the costs, and the alignments need both. Then come the records, the
// closing of the output file and its description.
int seqm_cmd() {
  if (cmd_echo(0) != 0) return done(-1);
  msg_print("Sequence proximity measures. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  // Parsing starts behind the four letters of the command name.
  if (par_parse(cmdbuf + 4, RHS_OUTFILE, 1) != 0) return done(-1);
  if (seqm_smcheck() != 0) return done(-1);
  if (!par.tfmt_set) pf_tdefault(5, 2);
  const int method = par.m <= 0 ? 1 : par.m;
  if (method != 1 && method != 2) {
    msg_print("Error: method %d not available.\n", par.m);
    return done(-1);
  }
  SeqmState& s = seqm;
  int slot2 = -1;
  if (method == 1) {
    msg_print("Optimal matching.\n");
    s.slot = seq_select(par.sn, 1);
    if (s.slot < 0) return done(-1);
    s.t0 = seq_tab.tmin[s.slot];
    s.t1 = seq_tab.tmax[s.slot];
  } else {
    msg_print("Comparing parallel sequences.\n");
    int a = par.sn >= 1 ? seq_select(par.sn, 0) : -1;
    int b = par.sn2 >= 1 ? seq_select(par.sn2, 0) : -1;
    if (a < 0 || b < 0) {
      msg_print("Error: need two valid sequence numbers.\n");
      return done(-1);
    }
    msg_print("Using sequence data structures: %d and %d.\n", a + 1, b + 1);
    if (a == b) {
      msg_print("Error: should be different sequences.\n");
      return done(-1);
    }
    // Both sequences are encoded as indices into one substitution table and printed through one
    // state list, which has a meaning only if the two state spaces agree.
    if (seq_samespace(a, b) != 0) {
      msg_print("Error: must have identical state space.\n");
      return done(-1);
    }
    s.slot = a;
    slot2 = b;
    // The range is the union of both: 0 ... 10 and 5 ... 15 give 0 ... 15 and L = 16, so either
    // sequence fits into a buffer of length L. Time points without a state at the ends are dropped
    // later by seqm_getseq.
    s.t0 = imin(seq_tab.tmin[a], seq_tab.tmin[b]);
    s.t1 = imax(seq_tab.tmax[a], seq_tab.tmax[b]);
  }
  s.L = s.t1 - s.t0 + 1;
  if (s.L > INT_MAX - 2) {  // the matrices have L + 1 columns
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  s.ns = seq_nstates(s.slot);
  // The skip flags have to be in place before seqm_costs, since scost=2 already extracts the
  // sequences of all cases to count transitions.
  s.skip_gaps = par.sm[1] != 0;
  s.skip_same = par.sm[2] != 0;
  msg_print("Number of states: %d. Max sequence length: %d\n", s.ns, s.L);
  if (s.skip_gaps) msg_print("Option (sm=1): skip internal gaps.\n");
  if (s.skip_same) msg_print("Option (sm=2): skip identical states.\n");
  if (par.rr == 1) msg_print("Using common sequence length (rr=1).\n");
  if (par.df_fp) msg_print("Test output will be written to: %s\n", par.df_name);
  msg_print("\n");
  if (seqm_costs(1) != 0) return done(-1);
  // The state outlives a command, so an earlier band is cleared first. Whether the costs are
  // affine is known only after seqm_costs; with affine costs max= has no effect.
  s.band = 0;
  if (par.max_par >= 1 && !s.affine) {
    s.band = par.max_par;
    msg_print("Restricted alignment: max=%d\n", s.band);
  }
  std::FILE* df = par.df_fp;
  if (df) test_header(df);
  if (seqm_init(1) != 0) return done(-1);
  if (df && par.tst[1]) test_initial(df);

  const int N = dm_noc, L = s.L;
  // Reference sequences of cn=.
  std::vector<int> refs;
  BookedVec<std::int32_t> refseq, reflen;
  if (method == 1 && par.cn_n > 0) {
    msg_print("Checking cn option.\n");
    // All case numbers are checked before any sequence is read, so one bad entry ends the command
    // without partial work.
    for (int i = 0; i < par.cn_n; i++) {
      int e = par.cn[static_cast<std::size_t>(i)];
      if (e < 1 || e > N) {
        msg_print("Error: cn parameter inconsistent with number of cases (= %d).\n", N);
        return done(-1);
      }
    }
    if (!refseq.resize(static_cast<std::size_t>(par.cn_n) * L) ||
        !reflen.resize(static_cast<std::size_t>(par.cn_n))) {
      err_report(ERR_NOMEM, 1);
      return done(-1);
    }
    for (int i = 0; i < par.cn_n; i++) {
      int e = par.cn[static_cast<std::size_t>(i)];
      // Unusable references leave no hole: k advances only when a case is kept, and the next
      // sequence overwrites the row. With cn=4,9,2 and nothing usable in case 9, row 0 holds case
      // 4 and row 1 case 2. Thus refs, reflen and the rows of refseq share one index.
      int k = static_cast<int>(refs.size());
      int len = seqm_getseq(e - 1, s.slot, refseq.data() + static_cast<std::size_t>(k) * L);
      // An internal gap that is not skipped gives -1 and drops the reference in the same way as
      // length 0.
      if (len <= 0) {
        msg_print("Warning: sequence %d has zero length and will be ignored.\n", e);
        continue;
      }
      reflen[static_cast<std::size_t>(k)] = len;
      refs.push_back(e);
    }
    msg_print("Will use %d reference sequences.\n", static_cast<int>(refs.size()));
    if (refs.empty()) return done(-1);
  }

  msg_print("\nStarting alignment procedure.\n");
  std::FILE* fp = par.rhs_fp;
  // The counter lives outside the function and would otherwise continue from the previous command.
  alignments = 0;
  long records = 0;
  int skipped = 0;
  float maxd = 0;
  int max_a = -1, max_b = -1;
  // Keeps the largest distance and its pair. The first distance is taken whatever its value, and
  // with ties the earlier pair stays.
  auto track = [&](float d, int a, int b) {
    if (max_a < 0 || d > maxd) {
      maxd = d;
      max_a = a;
      max_b = b;
    }
  };
  if (method == 2) {
    for (int cs = 0; cs < N; cs++) {
      s.m = seqm_getseq(cs, s.slot, s.A.data());
      s.n = seqm_getseq(cs, slot2, s.B.data());
      // One unusable sequence is enough to leave out the case; it gets no record.
      if (s.m <= 0 || s.n <= 0) {
        skipped++;
        continue;
      }
      float d = align(cs, cs);
      std::fprintf(fp, "%5d %3d %3d ", cs + 1, s.m, s.n);
      dist_part(fp, d);
      seq_putv(fp, cs);
      std::fputc('\n', fp);
      records++;
      track(d, cs, cs);
    }
  } else if (!refs.empty()) {
    for (int cs = 0; cs < N; cs++) {
      int len = seqm_getseq(cs, s.slot, s.A.data());
      if (len <= 0) {
        skipped++;
        continue;
      }
      // The length is written once, before the alignments, so here it is the full length of A even
      // with rr=1.
      std::fprintf(fp, "%5d %3d ", cs + 1, len);
      for (std::size_t k = 0; k < refs.size(); k++) {
        // Both lengths are set again for each reference, because align may have cut them for the
        // one before. A itself is not changed by an alignment and can stay.
        s.m = len;
        s.n = reflen[k];
        std::memcpy(s.B.data(), refseq.data() + k * static_cast<std::size_t>(L),
                    sizeof(std::int32_t) * static_cast<std::size_t>(s.n));
        // refs holds case numbers from 1, align expects indices from 0.
        dist_part(fp, align(cs, refs[k] - 1));
      }
      seq_putv(fp, cs);
      std::fputc('\n', fp);
      records++;
    }
  } else {
    // Every sequence once, then all pairs (j, k < j).
    BookedVec<std::int32_t> all, lens;
    if (!all.resize(static_cast<std::size_t>(N) * L) || !lens.resize(static_cast<std::size_t>(N))) {
      err_report(ERR_NOMEM, 1);
      return done(-1);
    }
    // Lengths of 0 and -1 are stored as they are and make the pair loop pass over the case.
    for (int cs = 0; cs < N; cs++)
      lens[static_cast<std::size_t>(cs)] = seqm_getseq(cs, s.slot, all.data() + static_cast<std::size_t>(cs) * L);
    // The number of pairs j > k: 5 cases give 10. The cast comes first so that the product is
    // formed in 64 bits.
    const long long P = static_cast<long long>(N) * (N - 1) / 2;
    long long total = P;
    double prob = 1.0;
    bool sample = false;
    if (par.r >= 1) {
      msg_print("Random selection of approximately %d sequence pairs.\n", par.r);
      if (par.r < P) {
        sample = true;
        // Each pair is kept with probability r / P. For r=100 and 1000 cases P is 499500 and the
        // probability about 0.0002.
        prob = static_cast<double>(par.r) / static_cast<double>(P);
        total = par.r;
      } else {
        msg_print("Will be ignored.\n");
      }
    }
    if (silent < 2) std::fprintf(stderr, "Total alignments: %lld\n", total);
    for (int j = 0; j < N; j++) {
      const int lj = lens[static_cast<std::size_t>(j)];
      if (lj <= 0) {
        // Counted in the outer loop, so an unusable case enters the count once and not once per
        // pair.
        skipped++;
        continue;
      }
      const std::int32_t* aj = all.data() + static_cast<std::size_t>(j) * L;
      for (int k = 0; k < j; k++) {
        const int lk = lens[static_cast<std::size_t>(k)];
        if (lk <= 0) continue;
        // The draws are independent, so the number of records varies around r instead of meeting
        // it exactly. Pairs with an unusable sequence are passed over before this point and take
        // no random number.
        if (sample && rn_unif1() > prob) continue;
        s.m = lj;
        s.n = lk;
        std::memcpy(s.A.data(), aj, sizeof(std::int32_t) * static_cast<std::size_t>(lj));
        std::memcpy(s.B.data(), all.data() + static_cast<std::size_t>(k) * L,
                    sizeof(std::int32_t) * static_cast<std::size_t>(lk));
        float d = align(j, k);
        std::fprintf(fp, "%6d %6d %6d %6d ", j + 1, k + 1, s.m, s.n);
        dist_part(fp, d);
        for (int i = 0; i < par.v_n; i++) {
          seq_putval(fp, par.v[static_cast<std::size_t>(i)], j);
          seq_putval(fp, par.v[static_cast<std::size_t>(i)], k);
        }
        std::fputc('\n', fp);
        records++;
        track(d, j, k);
      }
    }
  }
  msg_print("Number of sequences (cases): %d\n", N);
  msg_print("Sequences with zero length or internal gaps: %d\n", skipped);
  msg_print("Sequences used for alignment: %d\n", N - skipped);
  msg_print("\nNumber of alignments: %lld\n", alignments);
  // The close is handed par.rhs_name itself, while the name is still needed afterwards for the
  // message and the description.
  std::string name = par.rhs_name;
  int rc = nv_fileclose(&par.rhs_fp, par.rhs_name);
  par.rhs_open = 0;
  if (rc != 0) return done(-1);
  msg_print("%ld record(s) written to output file: %s\n", records, name.c_str());
  // With reference cases track is not called, so there is no maximum to report.
  if (records >= 2 && method == 1 && refs.empty())
    msg_print("Maximum distance between sequences %d and %d: %g\n", max_a + 1, max_b + 1,
              static_cast<double>(maxd));
  if (records >= 2 && method == 2)
    msg_print("Maximum distance in case %d: %g\n", max_a + 1, static_cast<double>(maxd));
  if (par.dnuq && par.dnuq_fp && records > 0) rc = seqm_desc(method, name.c_str(), records, refs);
  // The test file is closed even if the description failed, and a failure here also makes the
  // command fail.
  if (df && nv_fileclose(&par.df_fp, par.df_name) != 0) rc = -1;
  return done(rc);
}
