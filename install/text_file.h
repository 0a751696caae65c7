/* Generated text files: created, written and closed in one go, or the failure screen. */
#ifndef INSTALL_TEXT_FILE_H
#define INSTALL_TEXT_FILE_H

#include "../platform/stream.h"

/*
 * Writes the lines of one file into the open stream; data is the writer's
 * own. 0, or -1 when what the lines are made from could not be read whole.
 */
typedef int (*LineWriter)(Stream *s, const void *data);

/*
 * Creates the file at path (an existing one is emptied), lets write_lines
 * fill it and closes it: 0. When the file cannot be created, or the writer, a
 * write or the close fails, the file is left empty rather than cut short, and the failure
 * screen follows: the screen cleared, failure centred on row 4 and
 * "Ready to continue ? [y] ? " on row 20, both again until the answer is yes,
 * then the screen cleared once more: -1. Esc at the question abandons the
 * installation.
 */
int write_text_file(const char *path, LineWriter write_lines, const void *data,
		    const char *failure);

/* One line of a file: the text, then a line break (CR LF on disk). */
void write_line(Stream *s, const char *text);

#endif
