/* Stored names as DOS names beneath the destination: no drive, no root, no way up, 8.3 each. */
#include "names.h"
#include "../platform/str.h"

static int refused_in_names(int c)
{
	static const char refused[] = "\"*+,/:;<=>?[]| ";
	unsigned i;

	if (c < 0x20 || c == 0x7f)
		return 1;
	for (i = 0; refused[i]; i++)
		if (c == refused[i])
			return 1;
	return 0;
}

/* DOS takes these names, whatever their extension, for its devices: AUX would wait on a port. */
static int device_name(const char *name)
{
	static const char *const devices[] = {
		"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
		"LPT1", "LPT2", "LPT3", "CLOCK$",
	};
	unsigned i;

	for (i = 0; i < ARRAY_SIZE(devices); i++)
		if (!str_compare(name, devices[i]))
			return 1;
	return 0;
}

/*
 * One component as DOS cuts a name: up to 8 characters before the first dot,
 * up to 3 after it (further dots dropped). Returns the length written to out
 * (12 bytes and a NUL at most), and sets NAME_CUT in *flags when anything but
 * the case of a letter changed.
 */
static unsigned dos_component(const char *part, unsigned len, char *out, int *flags)
{
	unsigned i = 0, n = 0, kept = 0;

	/* A leading dot would make the whole name an extension. */
	while (i < len && part[i] == '.')
		i++;
	if (i)
		*flags |= NAME_CUT;
	for (; i < len && part[i] != '.'; i++) {
		int c = (u8)part[i];

		if (kept == 8) {
			*flags |= NAME_CUT;
			continue;
		}
		if (refused_in_names(c)) {
			c = '_';
			*flags |= NAME_CUT;
		}
		out[n++] = (char)to_upper(c);
		kept++;
	}
	/* The base alone, upper case already. */
	out[n] = 0;
	if (device_name(out)) {
		unsigned k;

		/* "_CON": a file beside the device, never the device. */
		if (n == 8)
			n--;
		for (k = n; k > 0; k--)
			out[k] = out[k - 1];
		out[0] = '_';
		n++;
		*flags |= NAME_CUT;
	}
	if (i < len && n) {
		unsigned dot = n;

		out[n++] = '.';
		for (kept = 0, i++; i < len; i++) {
			int c = (u8)part[i];

			if (c == '.' || kept == 3) {
				*flags |= NAME_CUT;
				continue;
			}
			if (refused_in_names(c)) {
				c = '_';
				*flags |= NAME_CUT;
			}
			out[n++] = (char)to_upper(c);
			kept++;
		}
		if (n == dot + 1)
			n = dot;
	}
	out[n] = 0;
	return n;
}

int safe_path(const char *stored, int without_dirs, char *out, unsigned size)
{
	int flags = 0;
	unsigned n = 0;
	const char *p = stored;

	if (is_letter(p[0]) && p[1] == ':') {
		flags |= NAME_DROPPED_DRIVE;
		p += 2;
	}
	if (*p == '\\')
		flags |= NAME_DROPPED_ROOT;
	while (*p) {
		const char *start;
		char part[13];
		unsigned len, plen;

		while (*p == '\\')
			p++;
		for (start = p; *p && *p != '\\'; p++)
			;
		len = (unsigned)(p - start);
		if (!len || (len == 1 && start[0] == '.'))
			continue;
		if (len == 2 && start[0] == '.' && start[1] == '.') {
			flags |= NAME_DROPPED_PARENT;
			continue;
		}
		plen = dos_component(start, len, part, &flags);
		if (!plen)
			continue;
		if (without_dirs)
			n = 0;
		if (n + (n ? 1 : 0) + plen + 1 > size)
			return -1;
		if (n)
			out[n++] = '\\';
		str_copy(out + n, part, size - n);
		n += plen;
	}
	if (!n)
		return -1;
	out[n] = 0;
	return flags;
}
