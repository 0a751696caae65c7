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
	while ((c = stream_getc(manifest)) >= 0 && c != '~') {
		if (n + 1 < size)
			text[n++] = (char)c;
		length++;
	}
	text[n] = 0;
	return c < 0 ? -1 : (int)length;
}

/*
 * One character more than a word may hold tells a word that ran over from one
 * that fills its text exactly; the installer sees it cut to 63 either way.
 */
static int read_word(Stream *manifest, ManifestEntry *entry, int n)
{
	char word[MANIFEST_WORD_SIZE + 1];

	if (stream_read_word(manifest, word, sizeof(word)))
		return -1;
	if (str_len(word) == MANIFEST_WORD_SIZE) {
		word[MANIFEST_WORD_SIZE - 1] = 0;
		entry->cut_words |= (u8)(1 << n);
	}
	str_copy(entry->word[n], word, MANIFEST_WORD_SIZE);
	return 0;
}

void read_manifest_entry(Stream *manifest, ManifestEntry *entry)
{
	entry->cut_words = 0;
	entry->question[0] = 0;
	entry->question_length = 0;
	entry->word[1][0] = entry->word[2][0] = 0;
	entry->line = 0;
	if (read_word(manifest, entry, 0)) {
		entry->word[0][0] = 0;
		entry->kind = MANIFEST_ENDED;
		return;
	}
	entry->line = stream_line(manifest);
	if (!str_compare(entry->word[0], "LAST")) {
		entry->kind = MANIFEST_LAST;
	} else if (!str_compare(entry->word[0], "END")) {
		entry->kind = MANIFEST_END;
	} else if (!str_compare(entry->word[0], "GENERIC")) {
		entry->kind = MANIFEST_GENERIC;
		entry->question_length = read_question_text(manifest, entry->question,
							    MANIFEST_QUESTION_SIZE);
	} else if (!str_compare(entry->word[0], "LARGE-EXAMPLES")) {
		entry->kind = MANIFEST_LARGE_EXAMPLES;
	} else if (read_word(manifest, entry, 1) || read_word(manifest, entry, 2)) {
		entry->kind = MANIFEST_CUT_SHORT;
	} else {
		entry->kind = MANIFEST_ARCHIVE;
	}
}
