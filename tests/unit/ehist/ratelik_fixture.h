// Fixture of the rate likelihood tests: a parameter layout built by hand
// over the episode data, evaluations from zeroed results, and analytic
// derivatives checked against central differences.
#pragma once
#include <gtest/gtest.h>
#include "episode_fixture.h"
#include "core/params.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "numeric/minimize.h"
#include <cmath>
#include <string>
#include <utility>
#include <vector>

class RateLikTest : public EpisodeFixture {
 protected:
  void SetUp() override {
    EpisodeFixture::SetUp();
    saved_x_ = obj_x;
    saved_g_ = obj_g;
    saved_hd_ = obj_hdiag;
    saved_hl_ = obj_hlow;
    saved_npar_ = min_npar;
    saved_ntri_ = min_ntri;
  }
  void TearDown() override {
    obj_x = saved_x_;
    obj_g = saved_g_;
    obj_hdiag = saved_hd_;
    obj_hlow = saved_hl_;
    min_npar = saved_npar_;
    min_ntri = saved_ntri_;
    obj_func = obj_grad = obj_sec = obj_casegrad = 0;
    rate_mixture = 0;
    for (int& u : rate_used) u = 0;
    par.t_n = 0;
    par.t.release();
    par.mpgrad_v.release();
    EpisodeFixture::TearDown();
  }
  void tp(const std::vector<double>& t) {
    ASSERT_TRUE(par.t.resize(t.size() + 1));
    for (std::size_t i = 0; i < t.size(); i++) par.t[i] = t[i];
    par.t_n = static_cast<int>(t.size());
  }
  // The layout of the rate command for every transition: letter A with its
  // constant, the n - 1 period parameters of models 3 and 16 and the
  // covariates avars (model 16: each n times); with a mixture letter D with
  // its constant and the covariates dvars.
  void layout(int model, const std::vector<int>& avars, const std::vector<int>& dvars = {}) {
    const int n = model == 3 || model == 16 ? par.t_n : 1;
    std::vector<std::int16_t> idx;
    std::vector<std::int8_t> let;
    ASSERT_TRUE(PIdxPtr.resize(static_cast<std::size_t>(ep_ntrans) + 1));
    ASSERT_TRUE(VTNum.resize(static_cast<std::size_t>(ep_ntrans) + 1));
    for (int k = 0; k < ep_ntrans; k++) {
      PIdxPtr[k] = static_cast<std::int16_t>(idx.size() + 1);
      idx.push_back(0);
      let.push_back(1);
      for (int r = 1; r < n; r++) {
        idx.push_back(static_cast<std::int16_t>(-r));
        let.push_back(1);
      }
      for (int v : avars)
        for (int r = 0; r < (model == 16 ? n : 1); r++) {
          idx.push_back(static_cast<std::int16_t>(v + 1));
          let.push_back(1);
        }
      // Polynomial and discrete-time models: letter B with the deg=
      // polynomial coefficients.
      if (model == 4 || model == 5 || model == 20 || model == 21)
        for (int m = 0; m < par.deg; m++) {
          idx.push_back(static_cast<std::int16_t>(-m));
          let.push_back(2);
        }
      if (rate_mixture) {
        idx.push_back(0);
        let.push_back(4);
        for (int v : dvars) {
          idx.push_back(static_cast<std::int16_t>(v + 1));
          let.push_back(4);
        }
      }
    }
    install(idx, let);
  }
  // The layout of a model written through its letters: for every
  // transition, per letter (1 ... 4 for A ... D) its constant and the
  // covariates listed; marks the letters used.
  void layout_letters(const std::vector<std::pair<int, std::vector<int>>>& letters) {
    std::vector<std::int16_t> idx;
    std::vector<std::int8_t> let;
    ASSERT_TRUE(PIdxPtr.resize(static_cast<std::size_t>(ep_ntrans) + 1));
    ASSERT_TRUE(VTNum.resize(static_cast<std::size_t>(ep_ntrans) + 1));
    for (int& u : rate_used) u = 0;
    for (int k = 0; k < ep_ntrans; k++) {
      PIdxPtr[k] = static_cast<std::int16_t>(idx.size() + 1);
      for (const auto& [L, vars] : letters) {
        rate_used[L] = 1;
        idx.push_back(0);
        let.push_back(static_cast<std::int8_t>(L));
        for (int v : vars) {
          idx.push_back(static_cast<std::int16_t>(v + 1));
          let.push_back(static_cast<std::int8_t>(L));
        }
      }
    }
    install(idx, let);
  }
  // Installs the layout and sizes the result vectors.
  void install(const std::vector<std::int16_t>& idx, const std::vector<std::int8_t>& let) {
    const int np = static_cast<int>(idx.size());
    ASSERT_TRUE(PIdx.resize(static_cast<std::size_t>(np) + 2));
    ASSERT_TRUE(PIdxM.resize(static_cast<std::size_t>(np) + 2));
    for (int i = 0; i < np; i++) {
      PIdx[i + 1] = idx[i];
      PIdxM[i + 1] = let[i];
    }
    PIdx[np + 1] = 0;
    PIdxM[np + 1] = 0;
    min_npar = np;
    min_ntri = np * (np - 1) / 2;
    x_.assign(np + 1, 0.0);
    g_.assign(np + 1, 0.0);
    hd_.assign(np + 1, 0.0);
    hl_.assign(min_ntri + 1, 0.0);
    obj_x = x_.data();
    obj_g = g_.data();
    obj_hdiag = hd_.data();
    obj_hlow = hl_.data();
  }
  // One evaluation at x with the given requests, from zeroed results.
  int eval(int (*fn)(int), int grad, int sec) {
    obj_func = 1;
    obj_grad = grad;
    obj_sec = sec;
    obj_value = 0;
    std::fill(g_.begin(), g_.end(), 0.0);
    std::fill(hd_.begin(), hd_.end(), 0.0);
    std::fill(hl_.begin(), hl_.end(), 0.0);
    return fn(0);
  }
  double value_at(int (*fn)(int), const std::vector<double>& x) {
    x_ = x;
    obj_x = x_.data();
    EXPECT_EQ(eval(fn, 0, 0), 0);
    return obj_value;
  }
  double h(int i, int j) const {
    if (i == j) return hd_[i];
    if (i < j) std::swap(i, j);
    return hl_[(i - 1) * (i - 2) / 2 + j];
  }
  // Analytic gradient and Hessian at x against central differences of the
  // value and of the analytic gradient.
  // The step is smaller where a parameter multiplies large values (powers
  // of time points), which magnify the differences' truncation error.
  void check_derivatives(int (*fn)(int), const std::vector<double>& x, double step = 1e-5) {
    const int n = min_npar;
    std::vector<double> ga(n + 1), ha((n + 1) * (n + 1));
    x_ = x;
    obj_x = x_.data();
    ASSERT_EQ(eval(fn, 1, 1), 0);
    for (int i = 1; i <= n; i++) {
      ga[i] = g_[i];
      for (int j = 1; j <= n; j++) ha[i * (n + 1) + j] = h(i, j);
    }
    for (int i = 1; i <= n; i++) {
      std::vector<double> xp = x, xm = x;
      xp[i] += step;
      xm[i] -= step;
      const double fd = (value_at(fn, xp) - value_at(fn, xm)) / (2 * step);
      EXPECT_NEAR(ga[i], fd, 1e-6 * (1 + std::fabs(fd))) << "gradient " << i;
      // Column i of the Hessian from the gradient.
      std::vector<double> gp(n + 1), gm(n + 1);
      x_ = xp;
      obj_x = x_.data();
      ASSERT_EQ(eval(fn, 1, 0), 0);
      gp = g_;
      x_ = xm;
      obj_x = x_.data();
      ASSERT_EQ(eval(fn, 1, 0), 0);
      gm = g_;
      for (int j = 1; j <= n; j++) {
        const double fdh = (gp[j] - gm[j]) / (2 * step);
        EXPECT_NEAR(ha[j * (n + 1) + i], fdh, 1e-6 * (1 + std::fabs(fdh)))
            << "hessian " << j << "," << i;
      }
    }
  }
  // Twelve weighted episodes from origin 0, left-truncated starts, events
  // to 1 and 2 and censored ones, two covariates; with tp= 0,4,9 some
  // episodes cover one, two or three periods, and Z splits some of them.
  void episodes(bool split) {
    data({"O", "D", "TS", "TF", "X", "Y", "W", "Z"},
         {{0, 1, 0, 3, 1, 0.5, 1, 2},   {0, 2, 1, 6, 0, -1, 2, 3},    {0, 0, 2, 12, 1, 0.2, 1, 5},
          {0, 1, 5, 7, 0, 1.5, 0.5, 6}, {0, 2, 0, 10, 1, -0.3, 1, 4}, {0, 1, 3.5, 4.5, 1, 2, 1, 4},
          {0, 0, 0, 2, 0, 0, 3, 1},     {0, 1, 8, 15, 1, 1, 1, 10},   {0, 2, 4, 9, 0, 0.7, 1, 6},
          {0, 1, 0.5, 11, 1, -1, 2, 9}, {0, 0, 6, 20, 0, 0.1, 1, 7},  {0, 2, 9, 9.5, 1, 0.4, 1, 1}});
    std::string out = run(split ? "edef(org=O,des=D,ts=TS,tf=TF,split=Z)" : "edef(org=O,des=D,ts=TS,tf=TF)");
    ASSERT_EQ(ep_defined, 1) << out;
    ASSERT_EQ(ep_ntrans, 2);
    cwt_var = slot("W");
    cwt_factor = 0.8;
  }
  std::vector<double> x_, g_, hd_, hl_;
  double *saved_x_ = nullptr, *saved_g_ = nullptr, *saved_hd_ = nullptr, *saved_hl_ = nullptr;
  int saved_npar_ = 0, saved_ntri_ = 0;
};
