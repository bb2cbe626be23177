// Interval-data matrix commands and the Procrustes fit: midf( (distinct end
// points with the shares of intervals lying below, begun and uniformly
// spread), midf1( (the uniform-spread distribution at each lower bound),
// midf2( (the mean above each lower bound under that spread), midf3( (the
// means of the end points inside each interval), and mproc (fits one
// configuration of points to another by scaling, rotation and translation).
#pragma once

// Handlers of the matrix interpreter: the whole command text; 0 or -1.
int midf(const char* text);
int midf1(const char* text);
int midf2(const char* text);
int midf3(const char* text);
// The command mproc(A,B,R) in the command buffer (main dispatcher); it
// resets the command itself.  0 or -1.
int mproc();
