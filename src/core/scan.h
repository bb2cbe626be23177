// Scanning helpers of the command parameter parser: positions in command
// text past numbers, values, bracket groups and items.
#pragma once

// At an opener ( [ { or <: the position after its matching closer (all four
// kinds nest, each closer lowers only its own kind's depth); the end of the
// text when there is none.  Any other character is returned unchanged.
const char* skip_group(const char* p);
// The same; *closed is set to 1 when the group found its matching closer,
// 0 when the text ended first.
const char* skip_group_closed(const char* p, int* closed);
