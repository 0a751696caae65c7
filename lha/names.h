/* Stored names as DOS names beneath the destination: what the archiver may write, and where. */
#ifndef LHA_NAMES_H
#define LHA_NAMES_H

#include "../platform/types.h"

enum {
	NAME_DROPPED_DRIVE = 1,	/* a drive letter was taken off */
	NAME_DROPPED_ROOT = 2,	/* a leading backslash was taken off */
	NAME_DROPPED_PARENT = 4,	/* ".." components were taken out */
	NAME_CUT = 8,		/* a component was cut to 8.3 or a character replaced */
};

/*
 * The stored path (components separated by '\') as a relative DOS path in
 * out: no drive, no root, no "." or "..", each component an upper-case 8.3
 * name, characters DOS refuses in a name replaced by '_'. without_dirs keeps
 * the last component alone. Returns the NAME_ flags of what was changed, or
 * -1 when nothing is left of the name or it does not fit size bytes.
 */
int safe_path(const char *stored, int without_dirs, char *out, unsigned size);

#endif
