/* The disk stage's helpers: the archiver's run and the reader of a gate's question. */
#ifndef INSTALL_DISKS_H
#define INSTALL_DISKS_H

#include "../platform/stream.h"

/* Runs LHA.EXE from the root of the source drive: X, archive, destination. */
int run_archiver(const char *archive, const char *destination,
		 const char *source_drive);
/*
 * Reads up to and including the next "~", which it does not store; the text
 * ends at the end of the data too, and keeps at most size - 1 characters.
 */
void read_question_text(Stream *manifest, char *text, unsigned size);

#endif
