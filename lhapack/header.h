/* Entry headers of levels 0, 1 and 2 as the packer writes them: what lha/header.cpp reads. */
#ifndef LHAPACK_HEADER_H
#define LHAPACK_HEADER_H

#include "../lzh/lzh.h"

/* The largest header has level 2's base, CRC, name and directory extensions, and a pad byte. */
enum { HEADER_MAX = LZH_LEVEL2_SIZE + 5 + 3 + 3 + LHA_PATH_SIZE + 1 };

/* The record says how one entry is to be stored. */
struct EntryHeader {
	char method[6];		  /* "-lh5-", "-lh0-", "-lhd-" */
	u8 directory;		  /* a -lhd- entry: path names the directory */
	u8 level;		  /* 0, 1 or 2 */
	u8 attribute;		  /* DOS's: read-only, hidden, system, directory, archive */
	u16 time, date;		  /* the DOS words */
	u16 crc;		  /* of the original bytes */
	u32 packed, original;	  /* packed: the data alone, whatever the level */
	char path[LHA_PATH_SIZE]; /* DOS names separated by '\' */
};

/*
 * The header of e into out (HEADER_MAX bytes): its length. The length
 * depends only on the path and the level, so that a header written before
 * the data is known can be written again in its place once it is.
 */
unsigned header_write(const EntryHeader *e, u8 *out);

#endif
