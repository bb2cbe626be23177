// Output files: where a file named for output is written, and whether it
// may be written under a temporary name beside it and renamed over it when
// complete.  Only a file that the rename would replace as it is (a plain
// file of this user, with no second name) is replaced so; a device, a
// pipe, a file with another hard link and a file this user may not write
// are opened and written as they are, so that a write to them reaches
// them (or fails) and nothing else takes their place.
#pragma once
#include <cstdio>
#include <string>

struct OutTarget {
  std::string path;      // the file written: symbolic links followed to their end
  bool exists = false;   // path names an existing file
  bool regular = false;  // ... a regular file
  bool replace = false;  // may be written beside and renamed over
  unsigned mode = 0;     // permission bits of an existing file
};

// Where output to path goes.  It may be replaced when it does not exist, or
// when it is a regular file with one link, owned by this user, that this
// user may write.
OutTarget out_target(const char* path);
// Creates a temporary file beside t.path (its name in tmp) with the
// permissions the file will have, open in mode ("w", "wb"); nullptr when it
// cannot be created.
std::FILE* out_tempfile(const OutTarget& t, std::string& tmp, const char* mode);
