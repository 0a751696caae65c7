/* The LZH format's facts, which the decoder, the packer and the set checker share. */
#ifndef LZH_LZH_H
#define LZH_LZH_H

#include "../platform/types.h"
#include "../platform/far.h"

/*
 * The host adds fast paths to the portable code that the DOS programs run.
 * The tests build the portable code alone on the host as well, with
 * LZH_PORTABLE defined, so that the code on the floppies runs there too.
 */
#if !PLATFORM_DOS && !defined(LZH_PORTABLE)
#define LZH_FAST_PATHS 1
#else
#define LZH_FAST_PATHS 0
#endif

/* A path of directory and name fits in this much, with its NUL: a DOS path fits with room. */
enum { LHA_PATH_SIZE = 128 };

/* How a method codes its data: each family has one decoder. */
enum {
	LZH_STORED, /* -lh0-, -lz4-: the data is the file */
	LZH_LH1,    /* LHarc's adaptive Huffman code */
	LZH_LH5,    /* -lh4- to -lh7-: blocks of static Huffman codes */
	LZH_LZS,    /* LArc's LZSS of a 2 KB ring */
	LZH_LZ5,    /* LArc's LZSS of a 4 KB ring */
};

/*
 * A method is named by the three letters between its dashes. Its matches
 * reach back up to 1 << window_bits bytes, and np position codes, counted
 * in pbit bits, give their distances. -lh4- has as many as -lh5-, as
 * lhasa reads it.
 */
struct LzhMethod {
	char id[4];
	u8 family;
	u8 window_bits;
	u8 np;
	u8 pbit;
};

/* LArc's methods address their rings by absolute position, so the decoder needs their sizes. */
enum { LZS_WINDOW_BITS = 11, LZ5_WINDOW_BITS = 12 };

/* Finds the method of a name such as "-lh5-"; 0 for one the kit does not know. */
const LzhMethod *lzh_method(const char *name);

/*
 * -lh4- to -lh7- code their data in these codes. The literal and length
 * code has NC symbols: 256 literals, then the lengths from MIN_MATCH to
 * MAX_MATCH. Its code lengths go through a code of NT symbols; CBIT bits
 * count the first code's lengths, TBIT bits the second's. No code is
 * longer than MAX_CODE_BITS, and -lh7- has the most position codes, NP_MAX.
 */
enum { MIN_MATCH = 3, MAX_MATCH = 256 };
enum { NC = 256 + MAX_MATCH - MIN_MATCH + 1, NT = 19, NP_MAX = 17, MAX_CODE_BITS = 16 };
enum { TBIT = 5, CBIT = 9 };

/*
 * Every level's header begins with these fields, at these offsets. The
 * first two bytes are the header's size and checksum at levels 0 and 1,
 * its size at level 2, and the width of the size fields at level 3.
 */
enum {
	LZH_METHOD_AT = 2,
	LZH_PACKED_AT = 7,
	LZH_ORIGINAL_AT = 11,
	LZH_STAMP_AT = 15, /* levels 0 and 1: a DOS time and date; 2 and 3: Unix time */
	LZH_ATTRIBUTE_AT = 19,
	LZH_LEVEL_AT = 20,
	LZH_BASE_SIZE = 21, /* levels 0 and 1 go on with the name's length and the name */
};

/*
 * Level 2 goes on with the file's CRC, the OS and the first extension's
 * size; level 3 with the CRC, the OS, its 32-bit header size and the
 * first extension's 32-bit size.
 */
enum { LZH_LEVEL2_SIZE = 26, LZH_LEVEL3_SIZE = 32, LZH_LEVEL3_WORD = 4 };

/* The extended headers have these types; the directory field ends each part with 0xFF. */
enum {
	EXT_COMMON = 0x00, /* the header's CRC */
	EXT_NAME = 0x01,
	EXT_DIRECTORY = 0x02,
	EXT_ATTRIBUTE = 0x40,
	EXT_UNIX_MODE = 0x50,
};
enum { LZH_DIRECTORY_SEPARATOR = 0xff };

/* An entry names the system that wrote it; Unix entries keep a mode with its file type. */
enum { LZH_OS_MSDOS = 'M', LZH_OS_UNIX = 'U' };
enum { UNIX_TYPE_MASK = 0xf000, UNIX_SYMLINK = 0xa000 };

/*
 * Levels 2 and 3 keep Unix time, which the kit reads and writes as UTC.
 * A time before 1980 becomes DOS's first day, 1980-01-01 00:00.
 */
void lzh_dos_time(u32 unix_time, u16 *date, u16 *time);
u32 lzh_unix_time(u16 date, u16 time);

/* The CRC-16 of LHA and ARC (polynomial 0xA001 reflected), started from 0. */
enum { CRC16_POLY = 0xa001 };
u16 crc16(u16 crc, const void *data, u16 count);
u16 crc16_far(u16 crc, FarBlock block, u16 offset, u16 count);

#endif
