/* LHAPACK's messages: the entries as they are packed, numbers in decimal, failures and why. */
#include "lhapack.h"

void say(const char *text)
{
	write_stdout(text);
}

void say_number(u32 v)
{
	char digits[11], out[12];
	unsigned n = 0, i = 0;

	do {
		digits[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (n)
		out[i++] = digits[--n];
	out[i] = 0;
	say(out);
}

/* The message reads "LHAPACK: what detail: why"; the exit code to end with comes back. */
int failed(int code, const char *what, const char *detail, int err)
{
	say("LHAPACK: ");
	say(what);
	if (detail)
		say(detail);
	if (err) {
		say(": ");
		say(dos_error_text(err));
	}
	say("\n");
	return code;
}

int no_memory(const char *what, u32 paragraphs, u16 largest)
{
	say("LHAPACK: not enough memory for ");
	say(what);
	say(": it needs ");
	say_number((paragraphs + 63) / 64);
	say(" KB more, DOS has ");
	say_number(largest / 64);
	say(" KB\n");
	return EXIT_NO_MEMORY;
}

void left_out(const char *path, const char *why)
{
	say("LHAPACK: not packed: ");
	say(path);
	say(": ");
	say(why);
	say("\n");
	job.left_out++;
}

void say_entry(const EntryHeader *h)
{
	unsigned n = str_len(h->path);

	say("  ");
	say(h->path);
	if (h->directory)
		say("\\");
	while (n++ < 40)
		say(" ");
	say(h->directory ? "" : h->method);
	say("\n");
}
