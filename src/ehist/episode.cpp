// Episode data.
#include "ehist/episode.h"
#include "core/msg.h"

int ep_defined = 0;
EpisodeView CurrentEpisode;

int ep_usesvar(int) { return 0; }

void ep_free(int message) {
  if (message && ep_defined) msg_print("Deallocated episode data structures.\n");
  ep_defined = 0;
}
