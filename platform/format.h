/* The small formatter: %s, %c, %d with an optional 0 flag and width, and %%. */
#ifndef PLATFORM_FORMAT_H
#define PLATFORM_FORMAT_H

#include "types.h"

/* Where formatted characters go, one at a time. */
struct FormatSink {
	void (*put)(FormatSink *sink, char c);
};

void format_v(FormatSink *sink, const char *fmt, va_list ap);

/*
 * Formats into buf, never past size bytes: what does not fit is cut and the
 * text is always terminated. Returns the length of the text left in buf.
 */
unsigned format(char *buf, unsigned size, const char *fmt, ...);

#endif
