// System file: wsys saves the whole data matrix (every variable but the
// episode variables, all stored cases in stored order, columns byte for
// byte) and rsys reads such a file into a new data matrix.
//
// Layout: the header line "NUQ System File (6.3). " with the date, the
// line "cases variables", one line "name definition [label] " per variable,
// one line "kind type width decimals" per variable, then the columns.
#pragma once

// The handlers of wsys[=file] and rsys[=file]; 0 done (also when ignored),
// -1 error.
int wsys();
int rsys();
