// Product-limit estimation: the command ple.  Kaplan-Meier estimates of the
// survivor function per transition (and per grp= group) with delayed entry,
// case weights, Greenwood standard errors, cumulative rates and the median,
// written as tables to the command's right-hand-side file; the quantiles or
// values at given times of qo=/qt=; and, with csf, four tests comparing the
// survivor functions of the groups (log-rank and three Wilcoxon variants).
// Owns no persistent state: everything lives for one command.
#pragma once

// The command handler: 0 done (also without episode data), -1 after an
// error whose message is printed.
int ple();

// Results of the group comparison of the last transition ple_csf worked
// on, test k = 0 ... 3: the statistic, its degrees of freedom and the
// chi-square distribution function at it (-1 when not computable).
struct PleTest {
  double stat[4] = {};
  int df[4] = {};
  double signif[4] = {};
};
extern PleTest ple_lasttest;
