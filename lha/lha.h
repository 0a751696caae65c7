/* The LHA decoding core: archive input, entry headers and the methods' decoders. */
#ifndef LHA_LHA_H
#define LHA_LHA_H

#include "../lzh/lzh.h"

/*
 * One archive at a time: the core keeps the state of the entry being
 * decoded, and the methods' code tables, in static storage of its own (a
 * DOS program reaches them without a pointer), so lha_decode is not to be
 * entered again while it runs, nor from two threads. Between calls nothing
 * is kept there: each archive's own state is its LhaInput.
 */

/*
 * What the operations give back. Negative values are the core's own; a
 * positive value is the code with which the writer refused a range of
 * output, passed back unchanged.
 */
enum {
	LHA_OK = 0,
	LHA_END = -1,	     /* a 0 byte, or the end of the file, where a header would begin */
	LHA_NOT_HEADER = -2, /* bytes that are no header of any level we know */
	LHA_BAD_HEADER = -3, /* a header whose checksum or CRC does not match */
	LHA_UNKNOWN_METHOD = -4,
	LHA_CORRUPT = -5, /* data or a header cut short, or data no encoder makes */
};

/*
 * The work block, from far_alloc(LHA_BLOCK_PARAGRAPHS): its first 64 KB
 * are the dictionary window, a ring that the 16-bit offsets wrap round
 * (every method's window is 64 KB or a divisor of it); the buffer after
 * it holds the archive as it is read, 8 KB on DOS. The emulated PC's
 * buffer is four times that: each read and each stored range written
 * there costs a system call. Decoded output is handed on straight from
 * the window.
 */
enum {
	LHA_WINDOW_PARAGRAPHS = 4096,
	LHA_DOS_BUFFER_SIZE = 8192,
#if PLATFORM_DOS
	LHA_BUFFER_SIZE = LHA_DOS_BUFFER_SIZE,
#else
	LHA_BUFFER_SIZE = 4 * LHA_DOS_BUFFER_SIZE,
#endif
	LHA_BLOCK_PARAGRAPHS = LHA_WINDOW_PARAGRAPHS + LHA_BUFFER_SIZE / 16,
	LHA_DOS_BLOCK_PARAGRAPHS = LHA_WINDOW_PARAGRAPHS + LHA_DOS_BUFFER_SIZE / 16,
};

/*
 * The archive's bytes, read in order. read fills block from offset with up
 * to count bytes (the input buffer, up to LHA_BUFFER_SIZE of them) and
 * gives the number read: fewer only at the end of the file (or on a read
 * error, which the program notes for itself). skip, when
 * not 0, passes over count bytes without reading them and gives 0, or
 * nonzero when it cannot; without it the core reads them and drops them.
 */
struct LhaReader {
	u16 (*read)(LhaReader *reader, FarBlock block, u16 offset, u16 count);
	int (*skip)(LhaReader *reader, u32 count);
};

/*
 * Where decoded bytes go, in order, a range of the work block at a time:
 * of the window, or for a stored entry of the input buffer, never across
 * the end of either (block is the one to read them from). 0 goes on; any
 * positive code stops the decoding, and lha_decode returns it.
 */
struct LhaWriter {
	int (*write)(LhaWriter *writer, FarBlock block, u16 offset, u16 count);
};

/*
 * The archive as the core reads it: the reader, the buffer, where the
 * entry's data ends. The program only makes it, with lha_input_init; its
 * fields are the core's.
 */
struct LhaInput {
	LhaReader *reader;
	FarBlock window;
	FarBlock buffer;
	u16 pos, end;  /* the buffered bytes not yet taken */
	u32 data_left; /* bytes of the current entry's data from pos on */
	u8 at_end;     /* the reader has given its last byte */
};

void lha_input_init(LhaInput *in, LhaReader *reader, FarBlock block);

enum {
	LHA_DIRECTORY = 1, /* -lhd-: a directory, no data */
	LHA_SYMLINK = 2,   /* a Unix symbolic link (lha_link_target gives its target) */
	LHA_NAME_CUT = 4,  /* path was longer than its buffer and has been cut */
};

/* The record holds one entry's header, whatever its level. */
struct LhaHeader {
	char method[6];		/* "-lh5-", NUL-terminated */
	u8 level;		/* 0 to 3 */
	u8 os_id;		/* 'M', 'U', ...; 0 where the header names none */
	u8 attribute;		/* MS-DOS file attributes */
	u8 flags;		/* LHA_DIRECTORY, LHA_SYMLINK, LHA_NAME_CUT */
	u16 dos_time, dos_date; /* levels 2 and 3 keep Unix time: converted as UTC */
	u16 crc;		/* CRC-16 of the original file */
	u32 packed;		/* bytes of compressed data (level 1: less its extended headers) */
	u32 original;
	char path[LHA_PATH_SIZE]; /* directory and name, separated by '\' */
};

/*
 * Reads the next entry's header, first passing over what is left of the
 * previous entry's data. LHA_OK, LHA_END, LHA_NOT_HEADER, LHA_BAD_HEADER or
 * LHA_CORRUPT (cut short); after anything but LHA_OK the archive cannot be
 * read on.
 */
int lha_read_header(LhaInput *in, LhaHeader *h);

/*
 * The target of the symbolic link whose header lha_read_header gave last,
 * '\' between its parts, cut to size bytes; "" when it named none. LHA.EXE
 * skips links unread: the target stays out of LhaHeader, off its stack.
 */
void lha_link_target(char *out, u16 size);

/*
 * Decodes the entry whose header lha_read_header gave last: hands its
 * original bytes to out, never more than h->original, taking no more than
 * h->packed bytes of input. LHA_OK, LHA_UNKNOWN_METHOD, LHA_CORRUPT or the
 * writer's code. The CRC is the program's to check, over what out receives.
 */
int lha_decode(LhaInput *in, const LhaHeader *h, LhaWriter *out);

/* Gives 1 when lha_decode knows the method ("-lh5-"), so that no file is emptied for nothing. */
int lha_method_known(const char *method);

#endif
