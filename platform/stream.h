/* Text streams over DOS file handles: CR LF on disk, "\n" in the program. */
#ifndef PLATFORM_STREAM_H
#define PLATFORM_STREAM_H

#include "types.h"

struct Stream;

/*
 * mode "r": read text; "w": create or empty, then write text. 0 on failure,
 * with the MS-DOS error code in dos_error (ERROR_TOO_MANY_OPEN_FILES when
 * every stream is open).
 */
Stream *stream_open(const char *path, const char *mode);
/*
 * -1 when a read or write of the stream failed or the close did; dos_error
 * holds the code of the first failure.
 */
int stream_close(Stream *s);
void stream_close_all(void);

/* Reading drops CR and stops for good at Ctrl-Z. */
int stream_getc(Stream *s);
/*
 * Reads one line of at most size - 1 characters, keeping its "\n" when it
 * fits; 0 at the end of the data.
 */
char *stream_gets(char *buf, unsigned size, Stream *s);
/*
 * Reads a word: skips blanks, tabs and line breaks, then stores at most
 * size - 1 characters of the run that follows; the rest of a longer run is
 * passed over. -1 when the data end before a word.
 */
int stream_read_word(Stream *s, char *buf, unsigned size);
/* The line, from 1, of the character that the next read takes. */
unsigned stream_line(const Stream *s);

int stream_puts(Stream *s, const char *text);
void stream_printf(Stream *s, const char *fmt, ...);
/* Nonzero once a read or write of this stream has failed. */
int stream_error(const Stream *s);

#endif
