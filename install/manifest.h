/* A disk manifest read entry by entry: the one reader of the disk stage and the set checker. */
#ifndef INSTALL_MANIFEST_H
#define INSTALL_MANIFEST_H

#include "../platform/stream.h"

/*
 * A word holds at most 63 characters and a question 127: the disk stage's
 * texts, 64 and 128 bytes with their NUL.
 */
enum { MANIFEST_WORD_SIZE = 64, MANIFEST_QUESTION_SIZE = 128, MANIFEST_SCREEN_COLUMNS = 80 };
/*
 * A question stands centred on one row, every byte of it a character (a
 * line break too), and its answer's echo lands just right of it: a question
 * of n characters ends its echo in column 40 + (n + 1) / 2, so that 78 of
 * them leave the echo in the row's last column.
 */
enum { MANIFEST_QUESTION_WIDTH = 2 * (MANIFEST_SCREEN_COLUMNS / 2 - 1) };

/*
 * Each disk carries its manifest in its root under its number: DDISK001.ID
 * on disk 1. The name with its NUL fits MANIFEST_NAME_SIZE bytes.
 */
#define MANIFEST_NAME_FORMAT "DDISK%03d.ID"
enum { MANIFEST_NAME_SIZE = 16 };
/* A question runs up to this character, which is not part of it. */
enum { MANIFEST_QUESTION_END = '~' };

enum ManifestKind {
	MANIFEST_ENDED, /* the data ended where an entry should begin */
	MANIFEST_LAST,
	MANIFEST_END,
	MANIFEST_GENERIC,
	MANIFEST_LARGE_EXAMPLES,
	MANIFEST_ARCHIVE,
	MANIFEST_CUT_SHORT, /* an archive entry whose data ended before its title */
};

/* The keywords, compared byte for byte, in the order of ManifestKind from MANIFEST_LAST on. */
static const char *const manifest_keywords[] = {"LAST", "END", "GENERIC", "LARGE-EXAMPLES"};

/* The keyword that starts an entry of this kind, from MANIFEST_LAST to MANIFEST_LARGE_EXAMPLES. */
static inline const char *manifest_keyword(ManifestKind kind)
{
	return manifest_keywords[kind - MANIFEST_LAST];
}

struct ManifestEntry {
	ManifestKind kind;
	unsigned line; /* where its first word stands, from 1 */
	/*
	 * The archive, its subdirectory and its title; word 1 is the keyword too.
	 * One byte more than a word keeps tells a word that ran over from one
	 * that fills its 63 characters exactly: either way it is cut to 63.
	 */
	char word[3][MANIFEST_WORD_SIZE + 1];
	/* Bit n: word n + 1 ran over 63 characters and was cut. */
	u8 cut_words;
	char question[MANIFEST_QUESTION_SIZE];
	/* The question's characters before its "~", or -1: the data ended first. */
	int question_length;
};

/* Reads the next entry; nothing is read past a "LAST" or an "END". */
void read_manifest_entry(Stream *manifest, ManifestEntry *entry);

/*
 * Reads up to and including the next "~", which it does not store; the text
 * ends at the end of the data too, and keeps at most size - 1 characters.
 * Gives the characters before the "~", kept or not, or -1 when there was none.
 */
int read_question_text(Stream *manifest, char *text, unsigned size);

#endif
