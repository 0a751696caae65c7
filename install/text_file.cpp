/* Generated text files: created, written and closed in one go, or the failure screen. */
#include "text_file.h"
#include "console.h"
#include "../platform/platform.h"

static void show_failure(const char *failure)
{
	clear_screen();
	do
		print_centered(failure, 4);
	while (!ask_yes_no("Ready to continue ? [y] ? ", 20));
	clear_screen();
}

int write_text_file(const char *path, LineWriter write_lines, const void *data, const char *failure)
{
	Stream *s = stream_open(path, "w");

	if (s) {
		int incomplete = write_lines(s, data);

		if (stream_close(s) == 0 && !incomplete)
			return 0;
		/*
		 * Cut short, most likely by a full disk or a source that could
		 * not be read: emptied, so that what was written cannot pass
		 * for the whole file.
		 */
		s = stream_open(path, "w");
		if (s)
			stream_close(s);
	}
	show_failure(failure);
	return -1;
}

void write_line(Stream *s, const char *text)
{
	stream_printf(s, "%s\n", text);
}
