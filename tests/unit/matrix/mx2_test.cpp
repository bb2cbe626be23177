// Structural, decomposition, solver and linear-programming matrix commands
// through the matrix command interpreter: failures that must leave their
// arguments alone, repeated result names, the direct product path against
// the element-wise sum, the tail means against their defining double sums,
// and tied times in the product-limit estimate.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/macro.h"
#include "core/mem.h"
#include "expr/compile.h"
#include "matrix/mxtab.h"

namespace {

class Mx2Test : public testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    if (ex_cap == 0) ex_alloc(10000, 1);
    if (maxmat < 1) maxmat = 200;
    mx_tabinit();
    buf_.assign(100000, '\0');
    saved_ = cmdbuf;
    cmdbuf = buf_.data();
    mac_level = 0;
  }
  void TearDown() override {
    mx_tabfree();
    cmdbuf = saved_;
  }
  std::string run(const std::string& cmd, int* rc = nullptr) {
    std::snprintf(cmdbuf, buf_.size(), "%s", cmd.c_str());
    testing::internal::CaptureStdout();
    int r = mx_dispatch();
    std::string out = testing::internal::GetCapturedStdout();
    if (rc) *rc = r;
    return out;
  }
  std::vector<double> elems(const char* name) {
    int k = mx_find(name, 0);
    if (k < 0) return {};
    const double* d = mx_data(k);
    return std::vector<double>(d + 1, d + 1 + static_cast<std::size_t>(mx_rows(k)) * mx_cols(k));
  }
  // A matrix filled from a generator, row by row.
  template <class G>
  void fill(const char* name, int r, int c, G g) {
    int k = mx_create(name, r, c);
    ASSERT_GE(k, 0);
    double* d = mx_data(k);
    for (int i = 1; i <= r; i++)
      for (int j = 1; j <= c; j++) d[static_cast<std::size_t>(i - 1) * c + j] = g(i, j);
  }
  std::vector<char> buf_;
  char* saved_ = nullptr;
};

TEST_F(Mx2Test, FailedCommandsKeepTheirArguments) {
  struct Case {
    const char* def;
    const char* cmd;
    const char* name;
  } cases[] = {
      {"mdef(A,2,2)=1,1,1,1", "mchol(A,A)", "A"},
      {"mdef(A,2,2)=1,1,1,1", "minvs(A,A)", "A"},
      {"mdef(A,2,2)=4,0,0,-1", "msqrtd(A,A)", "A"},
      {"mdef(A,2,2)=1,0,0,0", "msqrti(A+0,A)", "A"},
      {"mdef(A,2,2)=1,1,1,2", "mlse(A,A)", "A"},            // x = 1 and x = 2
      {"mdef(A,2,2)=1,0,1,-1", "mlp(A,A,D)", "A"},          // no pivot
      {"mdef(A,2,3)=1,0,0,1,-1,1", "mlp(A,X,A)", "A"},      // unbounded
  };
  for (const Case& c : cases) {
    run(c.def);
    std::vector<double> before = elems(c.name);
    std::int64_t mem = mem_current;
    int rc = 0;
    std::string out = run(c.cmd, &rc);
    EXPECT_LT(rc, 0) << c.cmd;
    EXPECT_EQ(out.rfind("Error in command: ", 0), 0u) << out;
    EXPECT_EQ(elems(c.name), before) << c.cmd;
    EXPECT_LE(mem_current, mem + 64) << c.cmd;  // at most the results made
  }
  // Without the clash the failure results stay: a zero factor, the sweep.
  run("mdef(A,2,2)=1,1,1,1");
  run("mchol(A,L)");
  EXPECT_EQ(elems("L"), (std::vector<double>{0, 0, 0, 0}));
  run("minvs(A,R)");
  EXPECT_EQ(elems("R"), (std::vector<double>{1, 0, 0, 0}));
  // On success a result may replace its own argument.
  run("mdef(A,2,2)=4,2,2,10");
  int rc = 0;
  run("mchol(A,A)", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(elems("A"), (std::vector<double>{2, 0, 1, 3}));  // by hand: 4 = 2^2, 10 = 1 + 3^2
}

TEST_F(Mx2Test, RepeatedResultNamesAreSafe) {
  std::int64_t mem = mem_current;
  run("mdef(P,4,2)=1,0,1,1,1,2,1,3");  // max x1, x1 <= 1, 2, 3: X 1 x 1, D 3 x 1
  int rc = 0;
  run("mlp(P,D,D)", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(elems("D"), (std::vector<double>{1, 0, 0}));  // the dual values
  run("mlp(P,X,X)", &rc);
  EXPECT_EQ(rc, 0);
  run("mdef(S,2,2)=2,1,1,2");
  run("mevs(S,E,E)", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(elems("E").size(), 4u);  // the last result of a name stays
  run("mfree(S)");
  run("mfree(E)");
  run("mfree(D)");
  run("mfree(X)");
  run("mfree(P)");
  EXPECT_EQ(mem_current, mem);
}

TEST_F(Mx2Test, ProductPathsAgreeWithTheSumOfProducts) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  fill("A", 37, 53, [&](int, int) { return u(gen); });
  fill("B", 53, 29, [&](int, int) { return u(gen); });
  run("mmul(A,B,C)");
  run("mcross(A,S)");
  std::vector<double> a = elems("A"), b = elems("B"), c = elems("C"), s = elems("S");
  ASSERT_EQ(c.size(), 37u * 29u);
  ASSERT_EQ(s.size(), 53u * 53u);
  double maxd = 0.0;
  for (int i = 0; i < 37; i++)
    for (int j = 0; j < 29; j++) {
      double t = 0.0;
      for (int k = 0; k < 53; k++) t += a[i * 53 + k] * b[k * 29 + j];
      maxd = std::fmax(maxd, std::fabs(t - c[i * 29 + j]));
    }
  for (int i = 0; i < 53; i++)
    for (int j = 0; j < 53; j++) {
      double t = 0.0;
      for (int k = 0; k < 37; k++) t += a[k * 53 + i] * a[k * 53 + j];
      maxd = std::fmax(maxd, std::fabs(t - s[i * 53 + j]));
    }
  EXPECT_LT(maxd, 1e-12);

  // A 1000 x 1000 product takes the direct path.
  fill("X", 1000, 1000, [](int i, int j) { return ((i * 7 + j * 3) % 11) - 5.0; });
  fill("Y", 1000, 1000, [](int i, int j) { return i == j ? 2.0 : 0.0; });
  auto t0 = std::chrono::steady_clock::now();
  int rc = 0;
  run("mmul(X,Y,Z)", &rc);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(rc, 0);
  std::vector<double> z = elems("Z");
  ASSERT_EQ(z.size(), 1000000u);
  EXPECT_EQ(z[0], 2.0 * (((1 * 7 + 1 * 3) % 11) - 5.0));
  EXPECT_EQ(z[999999], 2.0 * (((1000 * 7 + 1000 * 3) % 11) - 5.0));
  EXPECT_LT(secs, 10.0);
  run("mfree");
}

TEST_F(Mx2Test, TailMeansMatchTheirDefinition) {
  // mwvec1 against the double sum of its definition, with many tied times.
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> t(1, 6);
  std::uniform_real_distribution<double> u(0.0, 2.0);
  const int n = 40;
  fill("XX", n, 1, [&](int, int) { return u(gen); });
  fill("WW", n, 1, [&](int i, int) { return i % 5 == 0 ? 0.0 : u(gen); });
  fill("TT", n, 1, [&](int, int) { return static_cast<double>(t(gen)); });
  run("mwvec1(XX,WW,TT,R)");
  std::vector<double> x = elems("XX"), w = elems("WW"), tt = elems("TT"), r = elems("R");
  ASSERT_EQ(r.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) {
    double sw = 0.0, swx = 0.0;
    for (int j = 0; j < n; j++)
      if (tt[j] > tt[i]) {
        sw += w[j];
        swx += w[j] * x[j];
      }
    EXPECT_NEAR(r[i], sw == 0.0 ? x[i] : swx / sw, 1e-12) << i;
  }
}

TEST_F(Mx2Test, ProductLimitPutsEventsFirstAtTiedTimes) {
  // t = (1,1,2), d = (1,0,0): the event at time 1 comes first, so the
  // censored one passes its 1/3 to the event at time 1 and to the one at
  // time 2 only after it; worked by hand: P = (0, 1/3, 2/3).
  run("mdef(T,3,1)=1,1,2");
  run("mdef(D,3,1)=1,0,0");
  run("mple(T,D,F,P)");
  std::vector<double> p = elems("P"), f = elems("F");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 0.0, 1e-15);
  EXPECT_NEAR(p[1], 1.0 / 3, 1e-15);
  EXPECT_NEAR(p[2], 2.0 / 3, 1e-15);
  EXPECT_NEAR(f[0], 1.0 / 3, 1e-15);
  EXPECT_NEAR(f[1], 1.0 / 3, 1e-15);
  EXPECT_NEAR(f[2], 1.0, 1e-15);
}

}  // namespace
