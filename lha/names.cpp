/* Stored names as DOS names beneath the destination: no drive, no root, no way up, 8.3 each. */
#include "names.h"
#include "../platform/dos_names.h"
#include "../platform/str.h"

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
		char part[DOS_NAME_SIZE];
		unsigned len, plen;
		int cut = 0;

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
		plen = dos_name_make_safe(start, len, part, &cut);
		if (cut)
			flags |= NAME_CUT;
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
