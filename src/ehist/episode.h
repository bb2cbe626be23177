// Episode data: the episode definition, the transition table and the
// episode iterator.
#pragma once

extern int ep_defined;  // 1 while episode data exist

// The (sub-)episode being visited, read by the episode terms of the
// expression language.
struct EpisodeView {
  double sn = 0, org = 0, des = 0;  // spell number, origin, destination
  double ts = 0, tf = 0, time = 0;  // starting, ending and current time
};
extern EpisodeView CurrentEpisode;

// Releases the episode data (message 1: "Deallocated episode data
// structures." when there were any).  Never fails.
void ep_free(int message);
// 1 when episode data exist and read the variable in that slot directly
// (id, sn, ts, tf, org, des or a split variable), else 0.
int ep_usesvar(int slot);
