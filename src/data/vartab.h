// Variable table and definition compiler.
// Owns the VariableTable (maxnv slots), the namelists and the string work
// buffer.
#pragma once
#include <cstdint>

// Builds the table for maxnv slots at start-up and asks the expression
// compiler for its buffers; 0, or -1 after "Insufficient memory.".
int vt_alloc();
// Deletes every namelist and variable.
void vt_clearall();
// Sizes the string work buffer (0 frees it); 0 or -1.
int vt_strbufalloc(std::int64_t n);
