// Loglinear models: the description language and its expansions, the
// effect-coded design matrix, and the Newton fits checked against R's
// glm(family = poisson) with sum-to-zero contrasts (contr.sum, interactions
// as products).  The reference numbers were produced by
//   options(contrasts = c("contr.sum", "contr.poly"))
//   glm(Freq ~ ..., family = poisson, data = as.data.frame(HairEyeColor),
//       control = glm.control(epsilon = 1e-14, maxit = 100))
// with Hair, Eye and Sex as the factors A, B and C (levels by their codes),
// summary(m)$coefficients for estimates and errors, deviance(m) for G2, the
// sum of the squared Pearson residuals for X2, df.residual(m), and fitted(m)
// and rstandard(m, type = "pearson") in the cell order of the table (last
// dimension fastest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/mach.h"
#include "core/msg.h"
#include "stats/loglin.h"

namespace {

struct Coef {
  const char* name;
  double est, se;
};

// Freq~A+B+C: G2 166.3001395005 X2 164.9247173845 df 24
const Coef hec_main[] = {
    {"Constant", 2.64687875452, 0.0520522617653},
    {"A[1]", -0.179116273237, 0.0824577011336},
    {"A[2]", 0.794744310459, 0.0625930874367},
    {"A[3]", -0.59856762332, 0.0959786245355},
    {"B[1]", 0.529690508604, 0.067053123469},
    {"B[2]", 0.506700990379, 0.067446093212},
    {"B[3]", -0.331337544595, 0.0871764772184},
    {"C[1]", -0.0574957043594, 0.0411676984101},
};

// Freq~A*B+C: G2 19.8565610360 X2 19.5671227310 df 15
const Coef hec_abc[] = {
    {"Constant", 2.49474782309, 0.0613089860387},
    {"A[1]", -0.306364948723, 0.118779601459},
    {"A[2]", 0.952008070336, 0.0777439407802},
    {"A[3]", -0.347190836463, 0.106102053002},
    {"B[1]", 0.361112499551, 0.100705383285},
    {"B[2]", 0.511217327891, 0.0886476591797},
    {"B[3]", -0.279877804221, 0.108500605805},
    {"C[1]", -0.0574957043594, 0.0411676984103},
    {"A[1].B[1]", 0.975213182558, 0.1554780916},
    {"A[2].B[1]", 0.276455951434, 0.120554275415},
    {"A[3].B[1]", 0.0546279031433, 0.165110275039},
    {"A[1].B[2]", -0.398667077404, 0.175253529593},
    {"A[2].B[2]", -0.221955571174, 0.114566647487},
    {"A[3].B[2]", -0.520360119162, 0.173403384962},
    {"A[1].B[3]", 0.104745982257, 0.196963042938},
    {"A[2].B[3]", 0.127306808659, 0.136722089846},
    {"A[3].B[3]", 0.0765789985092, 0.192701760248},
};

// Freq~A*B+A*C+B*C: G2 6.7612504188 X2 6.8690272386 df 9
const Coef hec_pairs[] = {
    {"Constant", 2.47679114331, 0.0621786185653},
    {"A[1]", -0.298273773916, 0.119417682659},
    {"A[2]", 0.966489374534, 0.0782579647036},
    {"A[3]", -0.332192629213, 0.106479761677},
    {"B[1]", 0.346830539448, 0.101304625389},
    {"B[2]", 0.516516096384, 0.0887440106916},
    {"B[3]", -0.275281444925, 0.108606247755},
    {"C[1]", -0.0479279839802, 0.0524652121028},
    {"A[1].B[1]", 1.00038150844, 0.156741727007},
    {"A[2].B[1]", 0.288939367598, 0.121099833499},
    {"A[3].B[1]", 0.0584489781521, 0.16578413108},
    {"A[1].B[2]", -0.407898668825, 0.175777720628},
    {"A[2].B[2]", -0.226532937371, 0.114798290741},
    {"A[3].B[2]", -0.521759572784, 0.173509527289},
    {"A[1].B[3]", 0.103672648005, 0.197499904582},
    {"A[2].B[3]", 0.126856085845, 0.136917649282},
    {"A[3].B[3]", 0.0765222090374, 0.192717217863},
    {"A[1].C[1]", 0.167384487627, 0.0873940796757},
    {"A[2].C[1]", 0.0850864177087, 0.063779730798},
    {"A[3].C[1]", 0.0288630617783, 0.0978545975604},
    {"B[1].C[1]", -0.154987901401, 0.0720571054523},
    {"B[2].C[1]", 0.056782143221, 0.0734009646204},
    {"B[3].C[1]", 0.00715924968341, 0.0886746415533},
};

// Freq~A*B*C: G2 0.0000000000 X2 0.0000000000 df 0
const Coef hec_sat[] = {
    {"Constant", 2.48155694418, 0.0621039631698},
    {"A[1]", -0.313037298425, 0.121451662196},
    {"A[2]", 0.959894227219, 0.0785460000573},
    {"A[3]", -0.343143237493, 0.107182277613},
    {"B[1]", 0.364603301051, 0.102032624902},
    {"B[2]", 0.498702941726, 0.0900056825383},
    {"B[3]", -0.280445596273, 0.110180268879},
    {"C[1]", 0.00342737524137, 0.0621039631698},
    {"A[1].B[1]", 0.991504473821, 0.158093316318},
    {"A[2].B[1]", 0.273918855339, 0.121858292324},
    {"A[3].B[1]", 0.0345698998776, 0.167922735022},
    {"A[1].B[2]", -0.369662662414, 0.177822635017},
    {"A[2].B[2]", -0.220962348103, 0.116197375473},
    {"A[3].B[2]", -0.512869027389, 0.175814483791},
    {"A[1].B[3]", 0.0679374532313, 0.204409627119},
    {"A[2].B[3]", 0.132080252301, 0.138229649307},
    {"A[3].B[3]", 0.0879420386403, 0.193979310495},
    {"A[1].C[1]", 0.144260118318, 0.121451662196},
    {"A[2].C[1]", 0.00743168959692, 0.0785460000573},
    {"A[3].C[1]", -0.0175934609047, 0.107182277613},
    {"B[1].C[1]", -0.14028132097, 0.102032624902},
    {"B[2].C[1]", 0.019737927073, 0.0900056825383},
    {"B[3].C[1]", 0.0646635216888, 0.110180268879},
    {"A[1].B[1].C[1]", -0.0662976904175, 0.158093316318},
    {"A[2].B[1].C[1]", 0.0197408418945, 0.121858292324},
    {"A[3].B[1].C[1]", -0.0805544079896, 0.167922735022},
    {"A[1].B[2].C[1]", -0.0670900729012, 0.177822635017},
    {"A[2].B[2].C[1]", 0.162234248495, 0.116197375473},
    {"A[3].B[2].C[1]", 0.17276563056, 0.175814483791},
    {"A[1].B[3].C[1]", 0.134222575032, 0.204409627119},
    {"A[2].B[3].C[1]", -0.149732589086, 0.138229649307},
    {"A[3].B[3].C[1]", -0.0504974360255, 0.193979310495},
};

// fitted and rstandard(pearson) of A*B+C in cell order
const double hec_abc_res[][2] = {
    {32.0472972973, -0.0122130607},
     {35.9527027027, 0.0122130607},
     {9.4256756757, 0.7174464369},
     {10.5743243243, -0.7174464369},
     {7.0692567568, 1.5355095646},
     {7.9307432432, -1.5355095646},
     {2.3564189189, 0.5790385868},
     {2.6435810811, -0.5790385868},
     {56.0827702703, -0.6333523710},
     {62.9172297297, 0.6333523710},
     {39.5878378378, 2.4568447494},
     {44.4121621622, -2.4568447494},
     {25.4493243243, -0.1284932168},
     {28.5506756757, 0.1284932168},
     {13.6672297297, 0.5084056752},
     {15.3327702703, -0.5084056752},
     {12.2533783784, -0.9054146618},
     {13.7466216216, 0.9054146618},
     {8.0118243243, 0.9801773504},
     {8.9881756757, -0.9801773504},
     {6.5979729730, 0.2178389841},
     {7.4020270270, -0.2178389841},
     {6.5979729730, 0.2178389841},
     {7.4020270270, -0.2178389841},
     {3.2989864865, -0.2277366334},
     {3.7010135135, 0.2277366334},
     {44.3006756757, -3.2217085444},
     {49.6993243243, 3.2217085444},
     {4.7128378378, 0.1834737815},
     {5.2871621622, -0.1834737815},
     {7.5405405405, 0.2332836243},
     {8.4594594595, -0.2332836243},
};

// HairEyeColor in cell order (Hair, Eye, Sex; Sex fastest).
const int hec_counts[32] = {32, 36, 11, 9, 10, 5, 3, 2, 53, 66, 50, 34, 25, 29, 15, 14,
                            10, 16, 10, 7, 7, 7, 7, 7, 3, 4, 30, 64, 5, 5, 8, 8};

// Titanic (Class, Sex, Age, Survived; Survived fastest) with scale values
// 1 + 0.5 (i mod 4) for cell i (0-based), 0 for the crew children and for
// cell 0 (so the constant comes from cell 1, of scale 1.5), fitted by
// glm(Freq ~ A*D + B*D + C*D + offset(log(s)), family = poisson) to the
// cells of positive scale (deviance 486.4680034085, X2 442.1236669440,
// df 15).
const int tit_counts[32] = {0, 5, 118, 57, 0, 1, 4, 140, 0, 11, 154, 14, 0, 13, 13, 80,
                            35, 13, 387, 75, 17, 14, 89, 76, 0, 0, 670, 192, 0, 0, 3, 20};
const double tit_scale[32] = {0, 1.5, 2, 2.5, 1, 1.5, 2, 2.5, 1, 1.5, 2, 2.5, 1, 1.5, 2, 2.5,
                              1, 1.5, 2, 2.5, 1, 1.5, 2, 2.5, 0, 0, 2, 2.5, 0, 0, 2, 2.5};
const Coef tit_ref[] = {
    {"Constant", 2.71361133637, 0.0544023103328},
    {"A[1]", -0.355559315802, 0.0479063759825},
    {"A[2]", -0.504756709983, 0.0496346601742},
    {"A[3]", 0.276343988575, 0.0399344973512},
    {"D[1]", 0.0276962937068, 0.0544023103328},
    {"B[1]", 0.613266215291, 0.0298983446525},
    {"C[1]", -0.844036589377, 0.0503393392455},
    {"A[1].D[1]", -0.482876134308, 0.0479063759825},
    {"A[2].D[1]", -0.0895521739127, 0.0496346601742},
    {"A[3].D[1]", 0.280449598819, 0.0399344973512},
    {"D[1].B[1]", 0.58090611995, 0.0298983446525},
    {"D[1].C[1]", -0.0753200941386, 0.0503393392455},
};

// A table with categories 1 ... K per dimension.
void set_table(const std::vector<int>& ncat, const int* counts, const double* scale) {
  ll_free();
  LoglinTable& t = ll_tab;
  t.ll_ndim = static_cast<int>(ncat.size());
  int nc = 1;
  for (int d = 0; d < t.ll_ndim; d++) {
    t.ll_ncat[d] = ncat[static_cast<std::size_t>(d)];
    t.ll_catval[d].resize(static_cast<std::size_t>(ncat[static_cast<std::size_t>(d)]) + 1);
    for (int k = 1; k <= t.ll_ncat[d]; k++) t.ll_catval[d][static_cast<std::size_t>(k)] = k;
    nc *= t.ll_ncat[d];
  }
  t.ll_ncells = nc;
  t.ll_count.resize(static_cast<std::size_t>(nc) + 1);
  t.has_scale = scale != nullptr;
  if (scale) t.ll_scale.resize(static_cast<std::size_t>(nc) + 1);
  for (int i = 1; i <= nc; i++) {
    t.ll_count[static_cast<std::size_t>(i)] = counts[i - 1];
    t.ll_total += counts[i - 1];
    if (scale) t.ll_scale[static_cast<std::size_t>(i)] = scale[i - 1];
  }
}

// Factors of a parameter name in sorted order, so that R's D1:B1 and
// B[1].D[1] compare equal.
std::string norm(const std::string& name) {
  std::vector<std::string> f;
  std::size_t s = 0;
  for (;;) {
    std::size_t e = name.find('.', s);
    f.push_back(name.substr(s, e == std::string::npos ? std::string::npos : e - s));
    if (e == std::string::npos) break;
    s = e + 1;
  }
  std::sort(f.begin(), f.end());
  std::string out;
  for (const std::string& x : f) out += (out.empty() ? "" : ".") + x;
  return out;
}

// Fits a description; the parameter names after "Constant".
int fit(const char* desc, std::vector<std::string>& names, int mxit = 20) {
  std::string hier, flat;
  EXPECT_GE(loglin_hier(desc, &hier, 1), 0);
  EXPECT_GE(loglin_flat(hier.c_str(), &flat, 1), 0);
  const std::int64_t p = build_dm(flat.c_str(), 0, nullptr, 0);
  EXPECT_EQ(ll_modalloc(p), 0);
  int w = 0;
  EXPECT_EQ(build_dm(flat.c_str(), static_cast<int>(p), &w, 1), p);
  EXPECT_TRUE(ll_prepare(static_cast<int>(p)));
  const int it = loglin_newton(static_cast<int>(p), mxit, 1e-8);
  ll_stats(static_cast<int>(p), 1e-8);
  names.clear();
  const char* s = ll_mod.ll_names.data();
  s += std::strlen(s) + 1;  // "Constant"
  for (int j = 0; j < p; j++) {
    names.emplace_back(s);
    s += std::strlen(s) + 1;
  }
  ll_mod.npar = static_cast<int>(p);
  return it;
}

double var_of(int j) {  // j 1-based
  const int p = ll_mod.npar;
  return ll_mod.ll_cov[static_cast<std::size_t>(j - 1) * p + (j - 1)];
}

// Every reference coefficient equals the first parameter of its name;
// later parameters of the same name are aliased (estimate and variance 0).
template <std::size_t N>
void expect_coefs(const Coef (&ref)[N], const std::vector<std::string>& names) {
  EXPECT_NEAR(ll_mod.ll_coef[0], ref[0].est, 1e-6 * std::fabs(ref[0].est)) << "constant";
  std::vector<bool> seen(names.size(), false);
  for (std::size_t r = 1; r < N; r++) {
    const std::string want = norm(ref[r].name);
    std::size_t j = 0;
    while (j < names.size() && norm(names[j]) != want) j++;
    ASSERT_LT(j, names.size()) << ref[r].name;
    seen[j] = true;
    EXPECT_NEAR(ll_mod.ll_coef[j + 1], ref[r].est, 1e-6 * std::fabs(ref[r].est)) << ref[r].name;
    EXPECT_NEAR(std::sqrt(var_of(static_cast<int>(j) + 1)), ref[r].se, 1e-6 * ref[r].se) << ref[r].name;
  }
  for (std::size_t j = 0; j < names.size(); j++)
    if (!seen[j]) {
      EXPECT_EQ(ll_mod.ll_coef[j + 1], 0.0) << names[j];
      EXPECT_EQ(var_of(static_cast<int>(j) + 1), 0.0) << names[j];
    }
}

class Loglin : public ::testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    saved_silent_ = silent;
    silent = 3;
  }
  void TearDown() override {
    ll_notable = false;
    ll_free();
    silent = saved_silent_;
  }
  int saved_silent_ = 0;
};

TEST_F(Loglin, Expansions) {
  ll_notable = true;
  struct Case {
    const char* text;
    const char* hier;
    const char* flat;
  };
  const Case cases[] = {
      {"ABC", "(A+B+C+A.B+A.C+B.C+A.B.C)", "A+B+C+A.B+A.C+B.C+A.B.C"},
      {"AB+C", "(A+B+A.B)+C", "A+B+A.B+C"},
      {"AB.C", "(A+B+A.B).C", "A.C+B.C+A.B.C"},
      {"(A+B).(C+D)", "(A+B).(C+D)", "A.C+B.C+A.D+B.D"},
      {"((A+B).C+D).E", "((A+B).C+D).E", "A.C.E+B.C.E+D.E"},
      {"A+(B+C)", "A+(B+C)", "A+B+C"},
      {"A[1].B", "A[1].B", "A[1].B"},
      {"A.B+C", "A.B+C", "A.B+C"},
  };
  for (const Case& c : cases) {
    std::string h, f;
    EXPECT_EQ(loglin_parse(c.text), 1) << c.text;
    EXPECT_EQ(loglin_hier(c.text, &h, 1), static_cast<std::int64_t>(std::strlen(c.hier)));
    EXPECT_EQ(h, c.hier);
    EXPECT_EQ(loglin_hier(c.text, &h, 0), static_cast<std::int64_t>(std::strlen(c.hier)));
    EXPECT_EQ(loglin_flat(h.c_str(), &f, 0), static_cast<std::int64_t>(std::strlen(c.flat))) << c.text;
    EXPECT_EQ(loglin_flat(h.c_str(), &f, 1), static_cast<std::int64_t>(std::strlen(c.flat)));
    EXPECT_EQ(f, c.flat);
  }
  // A run of ten letters expands to 10 * 2^10 + 1 characters.
  std::string h;
  EXPECT_EQ(loglin_hier("ABCDEFGHIJ", &h, 1), 10241);
  // The leftover level of a run is rejected by the flat expansion.
  std::string f;
  ASSERT_GT(loglin_hier("AB[1]", &h, 1), 0);
  EXPECT_EQ(loglin_flat(h.c_str(), &f, 1), LL_SYNTAX);
}

TEST_F(Loglin, ExpansionLimits) {
  ll_notable = true;
  std::string h, f;
  // 25 repeated letters: 25 * 2^25 + 1 characters, beyond the limit;
  // more than 200 letters in one run is an error of its own.
  EXPECT_EQ(loglin_hier(std::string(25, 'A').c_str(), &h, 1), LL_SPACE);
  EXPECT_EQ(loglin_hier(std::string(201, 'A').c_str(), &h, 1), LL_MAXDIMS);
  // (A+B+C) multiplied 15 times: 3^15 products of 29 characters each.
  std::string prod;
  for (int k = 0; k < 15; k++) prod += k ? ".(A+B+C)" : "(A+B+C)";
  EXPECT_EQ(loglin_flat(prod.c_str(), &f, 1), LL_SPACE);
  // Ten factors stay inside: 3^10 products.
  prod.clear();
  for (int k = 0; k < 10; k++) prod += k ? ".(A+B+C)" : "(A+B+C)";
  EXPECT_EQ(loglin_flat(prod.c_str(), &f, 1), 59049 * 20 - 1);
  // Deep nesting is refused, not recursed into.
  std::string deep = std::string(5000, '(') + "A" + std::string(5000, ')');
  EXPECT_EQ(loglin_parse(deep.c_str()), LL_SPACE);
}

TEST_F(Loglin, ParseErrors) {
  const int counts[6] = {1, 2, 3, 4, 5, 6};
  set_table({3, 2}, counts, nullptr);
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {{"", 0},          {"AB", 1},         {"A[2].B", 1},     {"C", LL_NODIM},
                        {"A.+B", LL_SYNTAX}, {"(A+B", LL_SYNTAX}, {"+A", LL_SYNTAX}, {"A+", LL_SYNTAX},
                        {"A[3]", LL_LEVELRANGE}, {"A[x]", LL_BADLEVEL}, {"A[1", LL_SYNTAX},
                        {"a", LL_SYNTAX},     {"A)", LL_SYNTAX},  {"()", LL_SYNTAX}};
  for (const Case& c : cases) EXPECT_EQ(loglin_parse(c.text), c.code) << c.text;
}

TEST_F(Loglin, DesignMatrix) {
  const int counts[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  set_table({2, 2, 2}, counts, nullptr);
  std::vector<std::string> names;
  fit("ABC", names);
  const std::vector<std::string> want = {"A[1]", "B[1]", "C[1]", "A[1].B[1]", "A[1].C[1]",
                                         "B[1].C[1]", "A[1].B[1].C[1]"};
  EXPECT_EQ(names, want);
  for (int j = 1; j <= 7; j++) EXPECT_EQ(ll_mod.ll_dm[static_cast<std::size_t>(j)], 1);
  // Cell 8 has every last category: -1 per factor.
  const int last[7] = {-1, -1, -1, 1, 1, 1, -1};
  for (int j = 1; j <= 7; j++) EXPECT_EQ(ll_mod.ll_dm[static_cast<std::size_t>(7 * 7 + j)], last[j - 1]);
  // Three categories: two columns, the last category -1 in both.
  const int c6[6] = {1, 2, 3, 4, 5, 6};
  set_table({3, 2}, c6, nullptr);
  fit("A", names);
  const std::int16_t dm[6][2] = {{1, 0}, {1, 0}, {0, 1}, {0, 1}, {-1, -1}, {-1, -1}};
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(ll_mod.ll_dm[static_cast<std::size_t>(2 * i + j + 1)], dm[i][j]);
  fit("A[2].B", names);
  EXPECT_EQ(names, std::vector<std::string>{"A[2].B[1]"});
}

TEST_F(Loglin, IndependenceOfTwoByTwo) {
  // Fitted values: row total times column total over the total.
  const int counts[4] = {10, 20, 30, 40};
  set_table({2, 2}, counts, nullptr);
  std::vector<std::string> names;
  const int it = fit("A+B", names);
  EXPECT_GE(it, 3);
  EXPECT_LE(it, 20);
  const double want[4] = {12, 18, 28, 42};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(ll_mod.ll_fit[static_cast<std::size_t>(i) + 1], want[i], 1e-9);
  EXPECT_EQ(ll_mod.ll_df, 1);
  // G2 = 2 sum n log(n/m), X2 = sum (n-m)^2/m, by hand.
  double g2 = 0, x2 = 0;
  for (int i = 0; i < 4; i++) {
    g2 += 2 * counts[i] * std::log(counts[i] / want[i]);
    x2 += (counts[i] - want[i]) * (counts[i] - want[i]) / want[i];
  }
  EXPECT_NEAR(ll_mod.ll_g2, g2, 1e-9);
  EXPECT_NEAR(ll_mod.ll_x2, x2, 1e-9);
  // Convergence is found at iteration 3 at the earliest.
  EXPECT_EQ(fit("A+B", names, 1), 2);
  EXPECT_EQ(fit("A+B", names, 2), 3);
}

TEST_F(Loglin, HairEyeColorAgainstGlm) {
  set_table({4, 4, 2}, hec_counts, nullptr);
  std::vector<std::string> names;
  fit("A+B+C", names);
  expect_coefs(hec_main, names);
  EXPECT_NEAR(ll_mod.ll_g2, 166.3001395005, 1e-6);
  EXPECT_NEAR(ll_mod.ll_x2, 164.9247173845, 1e-6);
  EXPECT_EQ(ll_mod.ll_df, 24);

  fit("AB+C", names);
  expect_coefs(hec_abc, names);
  EXPECT_NEAR(ll_mod.ll_g2, 19.8565610360, 1e-6);
  EXPECT_NEAR(ll_mod.ll_x2, 19.5671227310, 1e-6);
  EXPECT_EQ(ll_mod.ll_df, 15);
  for (int i = 0; i < 32; i++) {
    EXPECT_NEAR(ll_mod.ll_fit[static_cast<std::size_t>(i) + 1], hec_abc_res[i][0], 1e-6);
    EXPECT_NEAR(ll_mod.ll_eta[static_cast<std::size_t>(i) + 1], hec_abc_res[i][1], 1e-6);
  }

  // The repeated main effects are aliased: 30 columns, rank 22.
  fit("AB+AC+BC", names);
  EXPECT_EQ(names.size(), 29u);
  expect_coefs(hec_pairs, names);
  EXPECT_NEAR(ll_mod.ll_g2, 6.7612504188, 1e-6);
  EXPECT_NEAR(ll_mod.ll_x2, 6.8690272386, 1e-6);
  EXPECT_EQ(ll_mod.ll_df, 9);

  fit("ABC", names);
  expect_coefs(hec_sat, names);
  EXPECT_LT(ll_mod.ll_g2, 1e-6);
  EXPECT_LT(ll_mod.ll_x2, 1e-6);
  EXPECT_EQ(ll_mod.ll_df, 0);
}

TEST_F(Loglin, DuplicatedTermCountsTheRank) {
  set_table({4, 4, 2}, hec_counts, nullptr);
  std::vector<std::string> names;
  fit("A+A", names);
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(ll_mod.ll_df, 31 - 3);
  for (int j = 4; j <= 6; j++) {
    EXPECT_EQ(ll_mod.ll_coef[static_cast<std::size_t>(j)], 0.0);
    EXPECT_EQ(var_of(j), 0.0);
  }
  for (int j = 1; j <= 3; j++) EXPECT_GT(var_of(j), 0.0);
}

TEST_F(Loglin, StructuralZerosAndOffset) {
  set_table({4, 2, 2, 2}, tit_counts, tit_scale);
  std::vector<std::string> names;
  fit("AD+BD+CD", names);
  expect_coefs(tit_ref, names);
  EXPECT_NEAR(ll_mod.ll_g2, 486.4680034085, 1e-6);
  EXPECT_NEAR(ll_mod.ll_x2, 442.1236669440, 1e-6);
  EXPECT_EQ(ll_mod.ll_df, 15);
  for (int i : {1, 25, 26, 29, 30}) {
    EXPECT_EQ(ll_mod.ll_fit[static_cast<std::size_t>(i)], 0.0);
    EXPECT_EQ(ll_mod.ll_eta[static_cast<std::size_t>(i)], 0.0);
  }
  // The empty model is proportional to the scale values.
  fit("", names);
  EXPECT_EQ(ll_mod.ll_df, 31 - 5);
  double S = 0;
  for (int i = 0; i < 32; i++) S += tit_scale[i];
  for (int i = 0; i < 32; i++)
    EXPECT_NEAR(ll_mod.ll_fit[static_cast<std::size_t>(i) + 1], 2201.0 * tit_scale[i] / S, 1e-8);
  // Its constant is the log of the rate: log(2201 / S).
  EXPECT_NEAR(ll_mod.ll_coef[0], std::log(2201.0 / S), 1e-12);
}

TEST_F(Loglin, LdlDropsAliasedColumns) {
  // Columns 1 and 3 equal: the third pivot vanishes.
  double a[9] = {4, 0, 0, 2, 3, 0, 4, 2, 4};
  EXPECT_EQ(ll_ldl(a, 3), 2);
  EXPECT_EQ(a[8], 0.0);
  double w[9];
  ll_ldlinv(a, 3, 1e-8, w);
  // Inverse of [[4,2],[2,3]] is [[3,-2],[-2,4]] / 8.
  EXPECT_NEAR(a[0], 3.0 / 8, 1e-15);
  EXPECT_NEAR(a[1], -2.0 / 8, 1e-15);
  EXPECT_NEAR(a[4], 4.0 / 8, 1e-15);
  for (int k : {2, 5, 6, 7, 8}) EXPECT_EQ(a[k], 0.0);
}

}  // namespace
