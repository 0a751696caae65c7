/*
 * The platform services that the programs call. Two rules hold for all of
 * them, and for the backends beneath (backend.h):
 * - drives are numbered from 1 = A:, as current_drive reports them;
 * - a service that can fail gives 0 (a handle, a stream, a status) when it
 *   did its work, and -1 (a null stream) when it did not, with the MS-DOS
 *   error code (errors.h) left in dos_error, which no success touches.
 */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include "types.h"
#include "errors.h"
#include "exit_codes.h"
#include "far.h"
#include "format.h"
#include "key_codes.h"
#include "sizes.h"
#include "str.h"
#include "stream.h"
#include "dos_names.h"

/* The MS-DOS error code of the last service that failed. */
extern int dos_error;

/* Where the platform hands over once the PC is set up; the program defines it. */
int program_main(void);

/*
 * Keys (key_codes.h): 0 announces an extended key, whose scan code the next
 * call returns. When redirected key input runs out, the program ends with
 * EXIT_KEY_INPUT_ENDED.
 */
int read_key(void);
int key_waiting(void);

int current_drive(void);
void select_drive(int drive);
int change_dir(const char *path);
int make_dir(const char *path);

/*
 * Runs the program file at path (no search along PATH; without an extension
 * .COM, then .EXE) with args, a list ended by 0, joined by single blanks into
 * its command tail. Returns the 4Dh word once the program has ended (its exit
 * code in the low byte), or -1 when it could not start: dos_error says why
 * (ERROR_FILE_NOT_FOUND for a missing file, ERROR_BAD_FORMAT for a tail
 * longer than COMMAND_TAIL_LENGTH or a path too long to take an extension,
 * or DOS's refusal).
 */
int run_and_wait(const char *path, const char *const *args);

/* Flushes and closes every stream, then ends the program. */
void terminate(int code) __attribute__((noreturn));

/* 0 none, 1 8087, 2 80287, 3 80387 or later: found at start-up. */
int fpu_present(void);

/*
 * Binary files by handle, for the archiver. A write that comes up short
 * without an error has met a full disk. Transfers go into and out of far
 * blocks.
 */
int file_open(const char *path, int *handle); /* read access */
/* Created, or emptied; a name that opens a device is refused with access denied. */
int file_create(const char *path, int *handle);
/*
 * The same with DOS's attributes (ATTR_ below) from the start, as a FAT
 * disk keeps them; the handle writes the file even read-only.
 */
int file_create_as(const char *path, u8 attributes, int *handle);
int file_read_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done);
int file_write_far(int handle, FarBlock block, u16 offset, unsigned n, unsigned *done);
int file_seek(int handle, u32 offset); /* from the start */
/* The DOS date and time words of a file written through handle. */
int file_set_time(int handle, u16 time, u16 date);
/* The DOS date and time words of an open file, as the directory holds them. */
int file_get_time(int handle, u16 *time, u16 *date);
int file_close(int handle);
int file_delete(const char *path);
/*
 * Gives a file, or a directory, the read-only, hidden, system and archive
 * bits of attributes (ATTR_ below), once it is written and closed.
 */
int file_set_attributes(const char *path, u8 attributes);

/*
 * A directory's entries, as DOS finds them: the pattern (a path whose last
 * component may hold * and ?) matches 8.3 names, files always, directories
 * when attributes has ATTR_DIRECTORY. The search's state lives in its
 * record, so that one search may run inside another. dir_first and
 * dir_next give 0 and the next entry, or -1 with the DOS error in dos_error
 * (ERROR_NO_MORE_FILES once they are all found). DOS lists "." and ".." in
 * every directory but the root.
 */
enum { DTA_SIZE = 43 }; /* DOS's search state (21 bytes), then the entry (backend.h) */
enum {
	ATTR_READ_ONLY = 0x01,
	ATTR_HIDDEN = 0x02,
	ATTR_SYSTEM = 0x04,
	ATTR_DIRECTORY = 0x10,
	ATTR_ARCHIVE = 0x20
};
struct DirEntry {
	u8 attribute;
	u16 time, date; /* the DOS words */
	u32 size;
	char name[DOS_NAME_SIZE]; /* 8.3, upper case */
};
struct DirSearch {
	u8 dta[DTA_SIZE]; /* the disk transfer area DOS keeps the search in */
};
int dir_first(const char *pattern, u8 attributes, DirSearch *search, DirEntry *entry);
int dir_next(DirSearch *search, DirEntry *entry);
/*
 * How many entries of its directory the last dir_first left out, because
 * DOS could not hold them as they stand (the emulated PC's host names); 0
 * on DOS.
 */
unsigned dir_names_hidden(void);

/* The program's own command tail, without its CR: COMMAND_TAIL_SIZE bytes. */
void command_tail(char *tail);
/*
 * The command tail read into tail (COMMAND_TAIL_SIZE bytes) and split there
 * at blanks and tabs: the first max words, and how many were kept.
 */
unsigned command_words(char *tail, char **words, unsigned max);

/* Why a DOS call failed, in a few words ("access denied"); ERROR_DISK_FULL a short write. */
const char *dos_error_text(int err);

/* Standard output, written at once: each "\n" goes out as CR LF. */
void write_stdout(const char *text);

/* What the PC has, as the product's system test looks for it. */
struct PcInfo {
	u8 virtual_8086;	  /* the 386 runs in virtual 8086 mode (under a memory manager) */
	u16 conventional_kb;	  /* INT 12h */
	u16 conventional_free_kb; /* the largest block DOS can give (INT 21h 48h) */
	u16 extended_kb;	  /* INT 15h function 88h: 0 once an XMS driver holds it */
	u16 xms_free_kb;	  /* what the XMS driver (HIMEM) has free; 0: no driver */
	u8 mouse_buttons;	  /* 0: no mouse driver (INT 33h) */
	u16 vesa_version;	  /* BCD, 0x0102 for 1.2; 0: no VESA BIOS (INT 10h 4F00h) */
};
void pc_info(PcInfo *info);

/* The 80 x 25 colour text screen, display page 0. */
void video_set_cursor(u8 row, u8 col);
/* One character and its attribute at the cursor, which stays where it is. */
void video_write_char(u8 ch, u8 attr);
/* Blanks the whole screen in attr and puts the cursor at the top left. */
void video_clear(u8 attr);

#endif
