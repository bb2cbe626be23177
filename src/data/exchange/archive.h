// Data archives: the archive description and the open archive file.
#pragma once

// Closes an open data archive; nothing when none is open.
void arc_close();
