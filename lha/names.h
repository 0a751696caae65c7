/* Stored names as DOS names beneath the destination: what the archiver may write, and where. */
#ifndef LHA_NAMES_H
#define LHA_NAMES_H

#include "../platform/types.h"

enum {
	NAME_DROPPED_DRIVE = 1,	 /* a drive letter was taken off */
	NAME_DROPPED_ROOT = 2,	 /* a leading backslash was taken off */
	NAME_DROPPED_PARENT = 4, /* a ".." would have climbed above the destination */
	NAME_CUT = 8,		 /* a component was cut to 8.3 or a character replaced */
};

/* What safe_path gives when there is no path to give. */
enum { NAME_NOTHING_LEFT = -1, NAME_TOO_LONG = -2 };

/*
 * The stored path (components separated by '\') as a relative DOS path in
 * out, read as a path reads: no drive, no root, no "."; each ".." takes
 * back the component before it, and none climbs above the destination.
 * Each component an upper-case 8.3 name, characters DOS refuses in a name
 * replaced by '_'. without_dirs keeps the last component alone. Returns the
 * NAME_ flags of what was changed, NAME_NOTHING_LEFT when the path is the
 * destination itself, or NAME_TOO_LONG when it does not fit size bytes.
 */
int safe_path(const char *stored, int without_dirs, char *out, unsigned size);

#endif
