/*
 * The seam under the portable core: the MS-DOS and BIOS services that each
 * backend provides, one function per service, and nothing else of theirs.
 * Only platform/ sees it. DOS services report failure by returning the
 * MS-DOS error code (errors.h), 0 for success; the platform's services
 * (platform.h) turn that into their -1 and dos_error. Drives are numbered
 * from 1 = A:, as in platform.h; the DOS backend turns them into INT 21h's
 * 0 = A:.
 */
#ifndef PLATFORM_BACKEND_H
#define PLATFORM_BACKEND_H

#include "types.h"
#include "errors.h"
#include "far.h"
#include "sizes.h"

enum { DOS_STDIN = 0, DOS_STDOUT = 1, DOS_STDERR = 2 };

/* A backend's error code as a platform service gives it back: 0, or -1 and dos_error. */
int service_result(int err);

/* Keyboard: -1 once redirected key input has run out. */
int dos_read_key(void);	   /* 08h */
int dos_key_waiting(void); /* 0Bh */

/* Drives and directories. */
int dos_current_drive(void);	      /* 19h, plus 1 */
void dos_select_drive(int drive);     /* 0Eh, less 1 */
int dos_change_dir(const char *path); /* 3Bh */
int dos_make_dir(const char *path);   /* 39h */

/* Files. */
int dos_create(const char *path, int *handle); /* 3Ch */
/* A file created with attributes (ATTR_ of platform.h): the handle writes it even read-only. */
int dos_create_as(const char *path, u8 attributes, int *handle);	/* 3Ch, CX the attributes */
int dos_open(const char *path, int *handle);				/* 3Dh, read access */
int dos_close(int handle);						/* 3Eh */
int dos_read(int handle, void *buf, unsigned n, unsigned *done);	/* 3Fh */
int dos_write(int handle, const void *buf, unsigned n, unsigned *done); /* 40h */
/* Opens a file for writing at its end, creating it when there is none. */
int dos_append(const char *path, int *handle); /* 3D01h, 4202h, 3Ch */
/* The same transfers into and out of a far block. */
int dos_read_far(int handle, FarBlock block, u16 offset, unsigned n,
		 unsigned *done); /* 3Fh, DS the block */
int dos_write_far(int handle, FarBlock block, u16 offset, unsigned n,
		  unsigned *done);			 /* 40h, DS the block */
int dos_seek(int handle, u32 offset);			 /* 4200h */
int dos_set_file_time(int handle, u16 time, u16 date);	 /* 5701h */
int dos_get_file_time(int handle, u16 *time, u16 *date); /* 5700h */
int dos_delete(const char *path);			 /* 41h */
/* A file's or directory's read-only, hidden, system and archive bits, as ATTR_ has them. */
int dos_set_attributes(const char *path, u8 attributes); /* 4301h */

/*
 * Directory searches through the disk transfer area: DOS keeps the state of
 * a search in its first 21 bytes and puts each entry found after them
 * (DTA_ATTRIBUTE on). The area must stay where it was set while the search
 * goes on; a search of its own area is resumed by setting it again.
 */
enum {
	DTA_STATE = 0, /* the backend's own, 21 bytes */
	DTA_ATTRIBUTE = 21,
	DTA_TIME = 22,
	DTA_DATE = 24,
	DTA_SIZE_FIELD = 26, /* 4 bytes */
	DTA_NAME = 30,	     /* 8.3, ended by a NUL: 13 bytes at most */
	DTA_END = 43,
};
void dos_set_dta(u8 *dta);				/* 1Ah */
int dos_find_first(const char *pattern, u8 attributes); /* 4Eh */
int dos_find_next(void);				/* 4Fh */
/*
 * How many entries the last find first left out because DOS could not hold
 * them as they stand: always 0 on DOS, where every entry is DOS's own.
 */
unsigned dos_names_hidden(void);
/*
 * The device information word of a handle, or -1 (every bit set) when DOS
 * refuses the call; DEVICE_INFO_CHARACTER: no file but a device.
 */
enum { DEVICE_INFO_CHARACTER = 0x80 };
int dos_device_info(int handle); /* 4400h */

/* The command tail the program was started with, without its CR (COMMAND_TAIL_SIZE bytes). */
void dos_command_tail(char *tail);

/*
 * Runs a program and waits for it: tail is the command tail without its
 * length byte and CR (at most COMMAND_TAIL_LENGTH characters). On success *status holds the
 * 4Dh word: termination type in the high byte, exit code in the low one.
 */
int dos_exec(const char *path, const char *tail, u16 *status); /* 4B00h, 4Dh */

void dos_exit(int code) __attribute__((noreturn)); /* 4Ch */

/* Video, display page 0. */
void bios_set_cursor(u8 row, u8 col);					      /* 10h/02h */
void bios_get_cursor(u8 *row, u8 *col);					      /* 10h/03h */
void bios_write_char_attr(u8 ch, u8 attr);				      /* 10h/09h, count 1 */
void bios_scroll_up(u8 lines, u8 attr, u8 top, u8 left, u8 bottom, u8 right); /* 10h/06h */
/* What the PC has. */
u16 bios_memory_size(void); /* 12h */
/* The largest block DOS can give once the program keeps only itself, in paragraphs. */
u16 dos_free_memory(void);	     /* 4Ah, 48h with BX=FFFFh */
u16 bios_extended_memory_size(void); /* 15h/88h */
/* The extended memory the XMS driver has free, 0 when there is no driver. */
u16 xms_free_memory(void); /* 2Fh/4300h, 4310h; XMS 08h */
/* The mouse driver's button count, 0 when there is none. */
u8 mouse_reset(void); /* 33h/0000h */
/* The VESA BIOS's version, 0 when there is none. */
u16 vesa_version(void); /* 10h/4F00h */
/* 1 when the processor runs in virtual 8086 mode. */
int cpu_virtual_8086(void); /* SMSW */

/* One row of the text screen: character and attribute of each of 80 cells. */
void video_read_row(unsigned row, u8 cells[160]);

/*
 * Where the screen log goes (screen_log.cpp writes its format): open
 * answers 0 when a log is kept and it is open for appending.
 */
int screen_log_open(void);
void screen_log_append(const char *bytes, unsigned n);
void screen_log_close(void);

/* The screen log's snapshots (screen_log.cpp): at each key read, and at the end. */
void screen_log_snapshot(void);
void screen_log_exit(int code);
/* A last snapshot headed "=== EVENT N", for an end the machine brings about. */
void screen_log_event(const char *event, int n);

#endif
