/* The platform services that both programs call; drives here count from 1 = A:. */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include "types.h"
#include "backend.h"
#include "format.h"
#include "str.h"
#include "stream.h"

/* Keys: 0 announces an extended key, whose scan code the next call returns. */
int read_key(void);
int key_waiting(void);

int current_drive(void);
void select_drive(int drive);
int change_dir(const char *path);
/* 0, or -1 with the MS-DOS error code left in dos_error. */
int make_dir(const char *path);
extern int dos_error;

/*
 * Runs the program file at path (no search along PATH; without an extension
 * .COM, then .EXE) with args, a list ended by 0, joined by single blanks into
 * its command tail. Returns the 4Dh word, or -1 when the file is missing, the
 * tail longer than 126 characters or the start refused. name is not passed.
 */
int run_and_wait(const char *path, const char *name, const char *const *args);

/* Flushes and closes every stream, then ends the program. */
void terminate(int code) __attribute__((noreturn));

/* 0 none, 1 8087, 2 80287, 3 80387 or later: found at start-up. */
int fpu_present(void);
int fpu_classify(const X87 *x87);
void fpu_detect(void);

/* Standard output, written at once: each "\n" goes out as CR LF. */
void write_stdout(const char *text);

#endif
