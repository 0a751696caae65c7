/* The LZH encoding core: -lh5-, -lh6- and -lh7- data from a reader's bytes to a writer. */
#ifndef PACK_PACK_H
#define PACK_PACK_H

#include "../platform/types.h"
#include "../platform/far.h"

/* The methods, by the digit of their names. */
enum { PACK_LH5 = 5, PACK_LH6 = 6, PACK_LH7 = 7 };

/* The levels of effort: the same format, the best level searching for the cheapest coding. */
enum { PACK_DEFAULT = 0, PACK_BEST = 1 };

/*
 * What pack_data gives back. Negative values are the core's own; a
 * positive value is the writer's code, passed back unchanged.
 */
enum {
	PACK_OK = 0,
	PACK_NO_MEMORY = -1, /* pack_work_alloc: not enough memory for the level */
	PACK_GREW = -2,	     /* the packed data reached the limit: store the file (-lh0-) */
	PACK_BAD_METHOD = -3,
};

/*
 * The file's bytes, read in order: read fills block from offset with up
 * to count bytes (never across the end of the block's 64 KB) and gives the
 * number read, fewer only at the end of the file (or on a read error, which
 * the program notes for itself).
 */
struct PackReader {
	u16 (*read)(PackReader *reader, FarBlock block, u16 offset, u16 count);
};

/* Where the packed bytes go, in order: 0 goes on, any positive code stops the packing. */
struct PackWriter {
	int (*write)(PackWriter *writer, const u8 *data, u16 count);
};

/*
 * The far memory of the core, taken once for a level and used for any
 * number of files. Its fields are the core's.
 */
#if PLATFORM_DOS
enum { PACK_CACHE_BLOCKS = 8 };
#else
enum { PACK_CACHE_BLOCKS = 64 };
#endif

struct PackWork {
	FarBlock base;			   /* window, hash heads and links, the block's codes */
	u16 paragraphs;			   /* the base's */
	FarBlock cache[PACK_CACHE_BLOCKS]; /* the best level's parse and matches, 64 KB each */
	u8 cache_blocks;
	u8 level;
	u32 chunk;	 /* the best level's positions at a time */
	u32 last_hashed; /* positions of the last file in the hash heads */
	u8 heads_known;	 /* the heads hold only the last file's */
	u8 zeroed;	 /* the block is as the host's far_alloc gave it, all zeros */
	u8 last_method;
};

/*
 * Takes the memory for level and for the methods up to method from DOS
 * (far_alloc): PACK_OK or PACK_NO_MEMORY. It takes its least and more, up
 * to most paragraphs of the first block, where more makes the search
 * faster: at the default level the archives are the same whatever it took.
 * The best level takes what it finds beyond its least and packs the same
 * format with it, in smaller steps where it found less.
 */
int pack_work_alloc(PackWork *work, u8 level, u8 method, u16 most);
void pack_work_free(PackWork *work);
/* The least memory the level packs method with, in paragraphs, for a message that says so. */
u32 pack_work_paragraphs(u8 level, u8 method);
/* The most the default level takes for method where DOS has more, in paragraphs. */
u32 pack_work_most_paragraphs(u8 method);

struct PackResult {
	u32 original; /* bytes read */
	u32 packed;   /* bytes written */
	u16 crc;      /* CRC-16 of the bytes read, as lzh/crc16.cpp makes it */
};

/*
 * Packs everything the reader gives with method (PACK_LH5 ...) at the
 * work's level, handing the packed data to out. limit, when not 0, stops
 * the packing with PACK_GREW as soon as the packed data reaches limit bytes
 * (give the file's size: stored, it would take no more); what was written
 * until then is to be dropped. PACK_OK, PACK_GREW, PACK_BAD_METHOD or the
 * writer's code; result is filled in every case.
 */
int pack_data(PackWork *work, u8 method, PackReader *in, PackWriter *out, u32 limit,
	      PackResult *result);

#endif
