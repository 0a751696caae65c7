/* DOS file names and paths: the characters DOS refuses, its device names, the 8.3 cut. */
#include "dos_names.h"
#include "str.h"

int dos_name_refuses(int c)
{
	/* MS-DOS lets DEL through where DOSBox refuses it: refused here, a name is good on both. */
	static const char refused[] = "\"*+,/:;<=>?[\\]|";
	const char *r;

	if (c <= ' ' || c == 0x7f)
		return 1;
	for (r = refused; *r; r++)
		if (c == *r)
			return 1;
	return 0;
}

int dos_device_name(const char *base)
{
	/* AUX would wait on a port, CON on the keyboard. */
	static const char *const devices[] = {
		"CON",	"PRN",	"AUX",	"NUL",	"COM1", "COM2",
		"COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
	};
	unsigned i;

	for (i = 0; i < ARRAY_SIZE(devices); i++)
		if (!str_compare(base, devices[i]))
			return 1;
	return 0;
}

unsigned dos_name_check(const char *part, unsigned len, char *out)
{
	unsigned i, n = 0, kept = 0, room = 8;

	if (len && len <= 2 && part[0] == '.' && part[len - 1] == '.') {
		str_copy(out, "..", len + 1);
		return len;
	}
	for (i = 0; i < len; i++) {
		int c = (u8)part[i];

		if (c == '.') {
			if (room == 3 || !n)
				return 0;
			out[n++] = '.';
			room = 3;
			kept = 0;
		} else if (dos_name_refuses(c)) {
			return 0;
		} else if (kept < room) {
			/* DOS cuts an over-long base and extension rather than refusing them. */
			out[n++] = (char)to_upper(c);
			kept++;
		}
	}
	if (room == 3 && !kept)
		n--;
	out[n] = 0;
	return n;
}

/* From part[*at], up to room characters made safe into out; a base (room 8) ends at its dot. */
static unsigned safe_chars(const char *part, unsigned len, unsigned *at, unsigned room, char *out,
			   int *changed)
{
	unsigned i, n = 0;

	for (i = *at; i < len; i++) {
		int c = (u8)part[i];

		if (c == '.' && room == 8)
			break;
		if (c == '.' || n == room) {
			*changed = 1;
			continue;
		}
		if (dos_name_refuses(c)) {
			c = '_';
			*changed = 1;
		}
		out[n++] = (char)to_upper(c);
	}
	*at = i;
	return n;
}

unsigned dos_name_make_safe(const char *part, unsigned len, char *out, int *changed)
{
	unsigned i = 0, n, ext;

	/* A leading dot would make the whole name an extension. */
	while (i < len && part[i] == '.') {
		i++;
		*changed = 1;
	}
	n = safe_chars(part, len, &i, 8, out, changed);
	out[n] = 0;
	if (dos_device_name(out)) {
		/* "_CON": a file beside the device, never the device (no device name has 8 letters). */
		for (ext = n++; ext > 0; ext--)
			out[ext] = out[ext - 1];
		out[0] = '_';
		*changed = 1;
	}
	if (i++ < len && n) {
		ext = safe_chars(part, len, &i, 3, out + n + 1, changed);
		if (ext) {
			out[n] = '.';
			n += 1 + ext;
		}
	}
	out[n] = 0;
	return n;
}

int dos_path_names(const char *path)
{
	while (*path) {
		const char *start = path;
		char name[DOS_NAME_SIZE];
		int changed = 0;

		while (*path && *path != '\\')
			path++;
		/* "." and ".." are resolved, not named, so they pass as they are. */
		int dots = path - start <= 2 && start[0] == '.' &&
			   (path - start == 1 || start[1] == '.');

		if (!dots && path > start &&
		    (!dos_name_make_safe(start, (unsigned)(path - start), name, &changed) ||
		     changed))
			return 0;
		if (*path)
			path++;
	}
	return 1;
}
