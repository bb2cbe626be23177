// Data archives: Zoo archives holding data files and one variable
// description file, named by an archive description file.
// Owns the archive state (the open archive file, its member table), the
// ArchiveVarTable of the current nvar( command and, in zoo.cpp, the decoder
// buffers that turn a member's packed data into blocks of bytes.
#pragma once
#include <cstdint>
#include <cstdio>

// Archive state.
extern int arc_on;         // 1 when an archive is usable
extern int arc_fileopen;   // 1 while the archive file is open
extern int arc_nmem;       // declared members
extern char arc_descname[121];  // archive description file
extern char arc_zooname[121];   // archive file
extern std::FILE* arc_fp;
extern int arc_namemax;    // longest member name
extern int arc_recmax;     // longest record: 20000 or the largest declared length
extern int arc_vdfmember;  // row of the variable description member
extern char* arc_recbuf;   // record buffer, arc_recmax + 4 bytes (with the decoder buffers)

// ArchiveMemberTable, arc_nmem rows.
extern char (*am_name)[120];
extern std::int16_t* am_fileid;
extern std::int16_t* am_type;
extern std::int16_t* am_reclen;
extern std::int32_t* am_nrec;
extern std::int16_t* am_nvar;
extern std::uint32_t* am_offset;  // packed data in the archive; 0 while not found
extern std::uint8_t* am_method;   // 0 stored, 1 LZW, 2 LZH
extern std::uint32_t* am_size;    // uncompressed size
extern std::uint16_t* am_crc;     // CRC-16 of the uncompressed data

// ArchiveVarTable of the current nvar(.
extern int av_count;
extern int av_member;
extern std::int16_t* av_var;
extern std::int16_t* av_offset;
extern std::int16_t* av_len;
extern std::int16_t* av_width;
extern std::int16_t* av_dec;
extern std::int32_t* av_nblank;
extern std::int32_t* av_nstar;
extern std::int32_t* av_npoint;
extern std::int32_t* av_ngen;

// Commands.
int arcd();
int arcc();
int arcv();
int arcvc();

// Closes an open data archive; nothing when none is open.
void arc_close();
// flag 1: allocates the member table for arc_nmem rows; flag 0 (or a failed
// allocation) frees it.  0 or -1.
int arc_tables(int flag);
void arc_listmembers();
// The next record of a member: its length, 0 at the end, -1 on an error.
// Line records keep one "\n" in place of their end.
int arc_getrec(int member, char* buf, int maxlen);
// The next record that is not empty once its line end is removed.
int arc_nextrec(int member, char* buf, int maxlen);
// The ArchiveVarTable for count archive variables of the chain from slot
// first (flag 1), or its release (flag 0).  0 or -1.
int arc_vars(int first, int count, int flag);
// Finds the archive variables in the variable description; the row of the
// data member, or -1 after the messages.
int arc_findvars(int count, int arcdic);
// Reads the next record of av_member into the current values: 1 a record,
// 0 the end, -1 an error.
int arc_fields();
// Copies the string field of archive variable i (av_len characters, NUL).
void arc_strfield(char* buf, int i);
// Storage type of a numeric field; the print width is updated in place.
int arc_stype(int* width, int dec);
// The missing-value report of the archive variables.
void arc_missreport();
// Default capacity of a data member: its declared records, at most what
// its size can hold.
std::int64_t arc_capacity(int member);

// Zoo reader (zoo.cpp).
// Walks the directory of the open archive file; 0 or -1 after the message.
int zoo_dir();
// flag 1: starts a member from its beginning (allocating the buffers the
// first time); flag 0 frees the buffers.  0 or -1.
int zoo_bufs(int flag);
// The decoded bytes not yet taken and the read position.
extern int zd_avail;
extern unsigned char* zd_cur;
// Produces the next block of a member: 0 (zd_avail 0 at the end), or -1
// after "Error: member %s of the archive is damaged." (or its size/CRC form).
int arc_refill(int member);
