/*
 * What the DOS backend's files, and the DOS-only tools, share beyond
 * platform/backend.h. Tiny model: the program, its data and its stack share
 * one segment with the PSP, which starts at offset 0.
 */
#ifndef DOS_DOS_H
#define DOS_DOS_H

#include "../types.h"
#include "../backend.h"
#include "intr.h"

/*
 * INT 21h with the registers of *r, handed back in *r: 0, or with carry set
 * the error code from AX. Only for the functions that report by carry.
 */
int dos_call(Regs *r);
/* A fresh record with AX set, for the call sites. */
void dos_regs(Regs *r, u16 ax);

/* Memory outside the program's segment: the environment, the text screen. */
void far_read(u16 segment, u16 offset, void *dst, unsigned n);
u8 far_peek(u16 segment, u16 offset);
u16 program_segment(void);

/* The value of an environment variable, cut to size - 1; 0 when unset. */
int dos_getenv(const char *name, char *value, unsigned size);
/* The size of the memory block DOS gave the program, from its PSP. */
u32 dos_block_bytes(void);
/* Keeps only the first paragraphs of the program's block. */
int dos_resize_block(u16 paragraphs); /* 4Ah */
/* 4Ch leaving the upper register halves, FS and GS as a careless child would. */
void dos_exit_untidy(int code) __attribute__((noreturn));

/* Puts a key into the BIOS keyboard buffer, as if typed; nonzero when it is full. */
int bios_store_key(u8 scan, u8 ascii); /* 16h/05h */

/* The linker's marks of the program's extent. */
extern "C" char __program_paragraphs[];

#endif
