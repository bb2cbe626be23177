// Fixture of the episode tests: a command buffer of its own, ierr set, data
// columns of double storage filled from a table of rows, and the episode
// data, weights and command buffer restored after every test.
#pragma once
#include <gtest/gtest.h>
#include "../data/vartab_fixture.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "core/params.h"
#include "ehist/episode.h"
#include <string>
#include <vector>

class EpisodeFixture : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    mach(0);
    saved_buf_ = cmdbuf;
    saved_len_ = cblen;
    saved_ierr_ = ierr;
    cblen = 20000;
    buf_.assign(static_cast<std::size_t>(cblen), '\0');
    cmdbuf = buf_.data();
    ierr = 1;
  }
  void TearDown() override {
    // A routine called without the dispatcher leaves its work arrays; the
    // end-of-command reset frees them as after every command.
    cmd_reset();
    captured([] { ep_free(0); });
    cwt_var = -1;
    cwt_factor = 1.0;
    ierr = saved_ierr_;
    cblen = saved_len_;
    cmdbuf = saved_buf_;
    DataTest::TearDown();
  }
  static std::string run(const std::string& cmd) {
    return captured([&] { cmd_exec(cmd.c_str()); });
  }
  // Variables of double storage named in names, with the values of each
  // case in rows (one row per case, one value per name).
  void data(const std::vector<std::string>& names, const std::vector<std::vector<double>>& rows) {
    for (const auto& n : names) ASSERT_EQ(def((n + "<8>=c1").c_str()), 0);
    columns(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); i++)
      for (std::size_t j = 0; j < names.size(); j++)
        dm_setval(rows[i][j], slot(names[j].c_str()), static_cast<int>(i));
  }
  std::vector<char> buf_;
  char* saved_buf_ = nullptr;
  int saved_len_ = 0;
  int saved_ierr_ = 0;
};
