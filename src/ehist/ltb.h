// Life tables: the command ltb.  Actuarial life tables over the tp=
// intervals for every spell number and origin with transitions (and per
// grp= group), with the destinations as competing risks: numbers
// entering, censored, exposed and event probabilities, then the survivor
// function with its Greenwood error, densities and rates with their
// errors, written to the command's right-hand-side file; the protocol
// gets one line per table with the median.
// Owns no persistent state: everything lives for one command.
#pragma once

// The command handler: 0 done (also without episode data), -1 or the
// negative status of a failure after its message.
int ltb();
