/*
 * The machine under the portable core: the MS-DOS and BIOS services and the
 * x87 instructions that each backend provides, one function per service.
 * DOS services report failure by returning the MS-DOS error code (nonzero);
 * drives are numbered from 0 = A: here, as INT 21h numbers them.
 */
#ifndef PLATFORM_BACKEND_H
#define PLATFORM_BACKEND_H

#include "types.h"

enum {
	DOS_ERROR_FILE_NOT_FOUND = 2,
	DOS_ERROR_PATH_NOT_FOUND = 3,
	DOS_ERROR_TOO_MANY_OPEN_FILES = 4,
	DOS_ERROR_ACCESS_DENIED = 5,
	DOS_ERROR_INVALID_HANDLE = 6,
	DOS_ERROR_INSUFFICIENT_MEMORY = 8,
	DOS_ERROR_BAD_FORMAT = 11,
	DOS_ERROR_WRITE_PROTECTED = 19,
	DOS_ERROR_GENERAL_FAILURE = 31,
};

enum { DOS_STDIN = 0, DOS_STDOUT = 1, DOS_STDERR = 2 };

/* Keyboard. */
int dos_read_key(void);				/* 08h */
int dos_key_waiting(void);			/* 0Bh */

/* Drives and directories. */
int dos_current_drive(void);			/* 19h */
void dos_select_drive(int drive);		/* 0Eh */
int dos_change_dir(const char *path);		/* 3Bh */
int dos_make_dir(const char *path);		/* 39h */

/* Files. */
int dos_create(const char *path, int *handle);	/* 3Ch */
int dos_open(const char *path, int *handle);	/* 3Dh, read access */
int dos_close(int handle);			/* 3Eh */
int dos_read(int handle, void *buf, unsigned n, unsigned *done);	/* 3Fh */
int dos_write(int handle, const void *buf, unsigned n, unsigned *done); /* 40h */

/*
 * Runs a program and waits for it: tail is the command tail without its
 * length byte and CR (at most 126 characters). On success *status holds the
 * 4Dh word: termination type in the high byte, exit code in the low one.
 */
int dos_exec(const char *path, const char *tail, u16 *status); /* 4B00h, 4Dh */

void dos_exit(int code) __attribute__((noreturn));	/* 4Ch */

/* Video, display page 0. */
void bios_set_cursor(u8 row, u8 col);		/* 10h/02h */
void bios_write_char_attr(u8 ch, u8 attr);	/* 10h/09h, count 1 */
void bios_scroll_up(u8 lines, u8 attr, u8 top, u8 left, u8 bottom,
		    u8 right);			/* 10h/06h */

/* The x87 instructions that the coprocessor detection uses. */
struct X87 {
	void (*fninit)(void);
	void (*fnstcw)(u16 *cw);
	void (*fldcw)(const u16 *cw);
	void (*fdisi)(void);
	/* Loads 1/0 and its negation, FCOMPP, and returns FNSTSW. */
	u16 (*compare_infinities)(void);
	void (*fnclex)(void);
};

/* The instructions themselves, run on the machine's own coprocessor. */
extern const X87 pc_x87;

/* The coprocessor that this machine has, as the start-up detection sees it. */
const X87 *machine_x87(void);

/* Where the portable core hands over once the machine is up. */
int program_main(void);

#endif
