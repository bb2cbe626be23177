// The incomplete gamma function of orders 2 and 3 of the sickle model
// taken eight arguments at a time gives the bits of the one-at-a-time
// routine, in the vector kernel of every width the machine runs and
// across lanes of mixed kinds (series, closed form, left to the routine);
// the sickle model's walk over the kept pieces, which takes these values
// for the pieces ahead, gives the numbers of the piece-by-piece walk.
#include <gtest/gtest.h>
#include "ratelik_fixture.h"
#include "ehist/pgam23.h"
#include "ehist/ratelik.h"
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using ratehz::kPg23Lanes;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Arguments at the edges of the kernel's ranges and a log-uniform sweep
// over [1e-10, 4] from a fixed generator, in an order that mixes the kinds
// within each group of eight.
std::vector<double> arguments() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {0.0,
                           -0.0,
                           4.9e-324,
                           1e-300,
                           std::nextafter(1e-8, 0.0),
                           1e-8,
                           std::nextafter(1e-8, 1.0),
                           1e-5,
                           0.5,
                           std::nextafter(1.0, 0.0),
                           1.0,
                           std::nextafter(1.0, 2.0),
                           5.0,
                           700.0,
                           800.0,
                           DBL_MAX,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           -0.5,
                           -2.0,
                           -1e-9};
  std::uint64_t s = 12345;
  for (int i = 0; i < 20000; i++) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
    x.push_back(1e-10 * std::pow(4e10, u));
  }
  while (x.size() % kPg23Lanes) x.push_back(0.25);
  return x;
}

TEST(Pgam23Lanes, GiveTheBitsOfTheSingleRoutine) {
  const std::vector<double> x = arguments();
  using Kernel = unsigned (*)(const double*, const double*, double*, double*);
  std::vector<std::pair<const char*, Kernel>> kernels = {{"base", ratehz::pg23_vec_base}};
  if (ratehz::pg23_avx()) kernels.push_back({"avx", ratehz::pg23_vec_avx});
  for (std::size_t g = 0; g < x.size(); g += kPg23Lanes) {
    const double* xg = x.data() + g;
    double ex[kPg23Lanes], p0[kPg23Lanes], p1[kPg23Lanes];
    ratehz::pgam23_lanes(xg, ex, p0, p1);
    double e[kPg23Lanes];
    for (int i = 0; i < kPg23Lanes; i++) e[i] = std::exp(-xg[i]);
    for (const auto& [name, kernel] : kernels) {
      double q0[kPg23Lanes], q1[kPg23Lanes];
      const unsigned left = kernel(xg, e, q0, q1);
      for (int i = 0; i < kPg23Lanes; i++) {
        SCOPED_TRACE(std::string(name) + " x = " + std::to_string(xg[i]));
        double p[2];
        const double ex1 = ratehz::pgam23(xg[i], p);
        EXPECT_TRUE(same_bits(ex[i], ex1));
        EXPECT_TRUE(same_bits(p0[i], p[0]));
        EXPECT_TRUE(same_bits(p1[i], p[1]));
        // Only arguments below 1e-8 and those not finite are left to the
        // routine; the kernel's values of all others are the routine's.
        const bool kept = xg[i] >= 1e-8 && xg[i] <= DBL_MAX;
        EXPECT_EQ((left >> i) & 1u, kept ? 0u : 1u);
        if (kept) {
          EXPECT_TRUE(same_bits(q0[i], p[0]));
          EXPECT_TRUE(same_bits(q1[i], p[1]));
        }
      }
    }
  }
}

class SickleAheadTest : public RateLikTest {};

// One transition and a B of constants only: the walk over the kept pieces
// takes pgam23 eight pieces ahead; more pieces than eight, times on both
// sides of b, and starting times (s > 0) that take the routine itself.
TEST_F(SickleAheadTest, KeptPiecesGiveTheSameNumbers) {
  data({"D", "TS", "TF", "X", "W"},
       {{1, 0, 3, 1, 1},   {1, 1, 6, 0, 2},     {0, 2, 12, 1, 1},   {1, 5, 7, 0, 0.5},
        {1, 0, 10, 1, 1},  {1, 3.5, 4.5, 1, 1}, {0, 0, 2, 0, 3},    {1, 8, 15, 1, 1},
        {1, 4, 9, 0, 1},   {1, 0.5, 11, 1, 2},  {0, 6, 20, 0, 1},   {1, 9, 9.5, 1, 1},
        {1, 0, 0.2, 0, 1}, {1, 0, 1e-9, 1, 1},  {0, 0, 30, 1, 1},   {1, 0, 4.4, 0, 1}});
  const std::string out = run("edef(org=0,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_ntrans, 1) << out;
  cwt_var = slot("W");
  cwt_factor = 0.8;
  const int X = slot("X");
  const int save_model = rate_model_no;
  rate_model_no = 8;
  rate_mixture = 0;
  for (const double cb : {1.5, 0.2, 3.5}) {
    SCOPED_TRACE("B constant " + std::to_string(cb));
    layout_letters({{1, {X}}, {2, {}}});
    x_ = {0, -3.0, 0.4, cb};
    obj_x = x_.data();
    for (int need = 0; need <= 2; need++) {
      ASSERT_EQ(eval(rate_sickle, need >= 1, need >= 2), 0);
      const double v = obj_value;
      const std::vector<double> g = g_, hd = hd_, hl = hl_;
      ASSERT_EQ(rate_frame_prepare(), 0);
      // Twice: the values kept from the walk before serve the next one.
      for (int rep = 0; rep < 2; rep++) {
        const int rc = eval(rate_sickle, need >= 1, need >= 2);
        ASSERT_EQ(rc, 0);
        EXPECT_TRUE(same_bits(obj_value, v));
        EXPECT_EQ(g_, g);
        EXPECT_EQ(hd_, hd);
        EXPECT_EQ(hl_, hl);
      }
      rate_frame_release();
    }
  }
  rate_model_no = save_model;
}

}  // namespace
