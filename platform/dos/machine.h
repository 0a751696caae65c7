/*
 * The real PC under the DOS backend: what its files share beyond
 * platform/backend.h. Tiny model: the program, its data and its stack share
 * one segment with the PSP, which starts at offset 0.
 */
#ifndef DOS_MACHINE_H
#define DOS_MACHINE_H

#include "../types.h"

/* Memory outside the program's segment: the environment, the text screen. */
void far_read(u16 segment, u16 offset, void *dst, unsigned n);
u8 far_peek(u16 segment, u16 offset);
u16 program_segment(void);

/* The value of an environment variable, cut to size - 1; 0 when unset. */
int dos_getenv(const char *name, char *value, unsigned size);
/* The command tail DOS passed, without its length and CR (127 bytes). */
void dos_command_tail(char *tail);
/* The size of the memory block DOS gave the program, from its PSP. */
u32 dos_block_bytes(void);
/* Opens a file for writing at its end, creating it when there is none. */
int dos_append(const char *path, int *handle);		/* 3D01h, 4202h, 3Ch */
/* Keeps only the first paragraphs of the program's block. */
int dos_resize_block(u16 paragraphs);			/* 4Ah */
/* 4Ch without the screen log's last snapshot. */
void dos_end(int code) __attribute__((noreturn));
/* The same, leaving the upper register halves, FS and GS as a careless child would. */
void dos_end_untidy(int code) __attribute__((noreturn));

void bios_get_cursor(u8 *row, u8 *col);			/* 10h/03h */
/* Puts a key into the BIOS keyboard buffer, as if typed; nonzero when it is full. */
int bios_store_key(u8 scan, u8 ascii);				/* 16h/05h */
/* One row of the 80 x 25 colour text screen: character and attribute of each cell. */
void video_read_row(unsigned row, u8 cells[160]);

/* Appends a snapshot of the screen to DOS_SCREEN_LOG; header 0 counts the key reads. */
void screen_log_snapshot(const char *header);
void screen_log_exit(int code);

/*
 * Set by the program's start-up file: what dos_exit does before 4Ch (the
 * screen log's last snapshot for a program that draws a screen), or 0.
 */
extern void (*const program_exit_hook)(int code);

/* The linker's marks of the program's extent. */
extern "C" char __program_paragraphs[];

#endif
