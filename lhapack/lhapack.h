/* LHAPACK's parts and the one job they share: the command line, the archive writer, the walk. */
#ifndef LHAPACK_LHAPACK_H
#define LHAPACK_LHAPACK_H

#include "header.h"
#include "../pack/pack.h"
#include "../platform/platform.h"

enum { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_BAD_INPUT = 2, EXIT_NOT_WRITTEN = 3, EXIT_NO_MEMORY = 4 };
static_assert((int)PATH_SIZE >= (int)LHA_PATH_SIZE, "a stored path fits a DOS path");
/*
 * The writer's codes are positive, so that the packing core hands them back
 * unchanged. STORE_IT says that the packed data would take more room than
 * the file stored.
 */
enum { WRITE_FAILED = 1, STORE_IT = 2 };

/* The I/O buffer holds the packed data on its way to the archive, and the stored files' copies. */
enum { BUFFER_SIZE = 4096, BUFFER_PARAGRAPHS = BUFFER_SIZE / 16 };
/*
 * The name store holds the entries of the directories being walked, each
 * directory's sorted by name: a record of one paragraph keeps the 8.3 name
 * as a directory holds it (blank-padded, no dot), what DOS found, and a
 * file's size or a directory's time and date. The records fill blocks of
 * far memory that are taken as the walk needs them, so that a folder holds
 * as many entries as memory does.
 */
enum {
	NAME_FCB = 0, /* 11 bytes */
	NAME_ATTRIBUTE = 11,
	NAME_SIZE = 12, /* 4 bytes; a directory's time, then its date */
	NAME_RECORD = 16,
	NAME_BLOCK_SHIFT = 9, /* records, and paragraphs, of a block */
	NAME_BLOCK_RECORDS = 1 << NAME_BLOCK_SHIFT,
	NAME_BLOCKS = 512,
};
static_assert((int)NAME_RECORD == 16, "a record is a paragraph");
/* What the walk asks DOS to find: every entry but a volume's label. */
enum { FIND_ALL = ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM };
/* The attributes an entry's header keeps. */
enum {
	KEPT_ATTRIBUTES = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_ARCHIVE
};
/* The archive's data may grow without bound while no file is being packed. */
static const u32 NO_LIMIT = 0xffffffffu;
/* DOS paths hold at most 64 characters, so a deeper tree cannot be reached. */
enum { MAX_DEPTH = 32 };

struct Archive {
	PackWriter writer; /* first: the core hands back its address */
	int handle;
	u32 pos;   /* where the next flush writes */
	u16 fill;  /* bytes waiting in the buffer */
	u32 limit; /* the data may not reach past this position */
	int error; /* a DOS error, ERROR_DISK_FULL for a short write, once one failed */
};

/* A directory being walked keeps its names' records, the next one and its path's length. */
struct Level {
	u32 first, next, end;
	u8 path_len;
};

struct Job {
	u8 method; /* 0 stored, else the digit of -lhN- */
	u8 level;  /* header level */
	u8 best;
	const char *name;     /* the archive as named */
	char self[PATH_SIZE]; /* its stored form, never packed into itself */
	int self_flags;
	Archive archive;
	FarBlock buffer;
	FarBlock names[NAME_BLOCKS];
	u16 name_blocks;
	u32 names_top;
	unsigned left_out; /* entries that could not be stored as they stand */
	PackWork work;
	u8 have_work;
	unsigned files, dirs;
	u32 original, packed;
	char path[PATH_SIZE]; /* the entry being packed, as DOS opens it */
	Level levels[MAX_DEPTH];
	DirSearch search;
};

extern Job job;

/* messages.cpp: what LHAPACK tells its user. */
void say(const char *text);
void say_number(u32 v);
int failed(int code, const char *what, const char *detail, int err);
/* The memory a part needs, in paragraphs, beside the largest block DOS has: EXIT_NO_MEMORY. */
int no_memory(const char *what, u32 paragraphs, u16 largest);
/* An entry that the archive cannot hold as it stands: told, counted, and the walk goes on. */
void left_out(const char *path, const char *why);
void say_entry(const EntryHeader *h);

/* command_line.cpp: the switches into job and the archive's name. */
int read_command_line(char **words, unsigned n, unsigned *first);
void archive_name(const char *name, char *out);

/* archive.cpp: the archive written entry by entry, each header rewritten once its data is known. */
int archive_write(PackWriter *writer, const u8 *data, u16 count);
int archive_flush(Archive *a);
int pack_directory_entry(const char *stored, u16 time, u16 date, u8 attribute);
int pack_file(const char *stored, u32 size, u8 attribute);

/* walk.cpp: the paths of the command line walked, each directory's names in order. */
int stored_form(char *stored, int *flags);
int pack_path(const char *arg);

#endif
