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
