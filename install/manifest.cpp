/* The disk manifest's grammar: words, the four keywords and a gate's question. */
#include "manifest.h"
#include "../platform/str.h"

int read_question_text(Stream *manifest, char *text, unsigned size)
{
	unsigned n = 0, length = 0;
	int c;

	/*
	 * Past size - 1 characters the rest is passed over, so that word
	 * reading resumes behind the "~".
	 */
	while ((c = stream_getc(manifest)) >= 0 && c != MANIFEST_QUESTION_END) {
		if (n + 1 < size)
			text[n++] = (char)c;
		length++;
	}
	text[n] = 0;
	return c < 0 ? -1 : (int)length;
}

static int read_word(Stream *manifest, ManifestEntry *entry, int n)
{
	char *word = entry->word[n];

	if (stream_read_word(manifest, word, MANIFEST_WORD_SIZE + 1))
		return -1;
	if (str_len(word) == MANIFEST_WORD_SIZE) {
		word[MANIFEST_WORD_SIZE - 1] = 0;
		entry->cut_words |= (u8)(1 << n);
	}
	return 0;
}

void read_manifest_entry(Stream *manifest, ManifestEntry *entry)
{
	unsigned k;

	entry->kind = MANIFEST_ENDED;
	entry->line = 0;
	entry->cut_words = 0;
	entry->question[0] = 0;
	entry->question_length = 0;
	entry->word[1][0] = entry->word[2][0] = 0;
	/* At the end of the data the word reader leaves word 1 empty. */
	if (read_word(manifest, entry, 0))
		return;
	entry->line = stream_line(manifest);
	for (k = 0; k < ARRAY_SIZE(manifest_keywords); k++)
		if (!str_compare(entry->word[0], manifest_keywords[k]))
			entry->kind = (ManifestKind)(MANIFEST_LAST + k);
	if (entry->kind == MANIFEST_GENERIC)
		entry->question_length = read_question_text(manifest, entry->question,
							    MANIFEST_QUESTION_SIZE);
	else if (entry->kind == MANIFEST_ENDED)
		entry->kind = read_word(manifest, entry, 1) || read_word(manifest, entry, 2)
				      ? MANIFEST_CUT_SHORT
				      : MANIFEST_ARCHIVE;
}
