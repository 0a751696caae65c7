/* DOS file names and paths: the characters DOS refuses, its device names, the 8.3 cut. */
#ifndef PLATFORM_DOS_NAMES_H
#define PLATFORM_DOS_NAMES_H

#include "sizes.h"
#include "types.h"

/* "FILENAME.EXT" and its NUL: the most one component of a DOS path can be. */
enum { DOS_NAME_SIZE = 13 };
/*
 * A directory's absolute path holds "C:\" and the 63 characters that DOS
 * keeps of a current directory; a file's adds its backslash and 8.3 name.
 */
enum {
	DOS_DIRECTORY_PATH = 3 + DIR_PATH_SIZE - 1,
	DOS_FILE_PATH = DOS_DIRECTORY_PATH + DOS_NAME_SIZE
};

/*
 * The longest path DOS takes after its drive: 79 characters, ".." and
 * over-long names counted as written. A relative path is joined to the
 * current directory first, and the two with the backslash between them
 * are held to 80 (the current directory's own backslash counted, the
 * root's not). Longer ones are path not found. These are DOSBox 0.74's
 * limits, found there by trying every length.
 */
enum { DOS_PATH_LENGTH = 79 };

/*
 * 1 when DOS refuses c in a file name: the control codes, blank, DEL and
 * " * + , / : ; < = > ? [ \ ] |. The separators are among them: a path is
 * split at '\' (and '/') before its components are held to this.
 */
int dos_name_refuses(int c);

/* 1 when base (upper case, no extension) is a device's: DOS opens the device whatever the extension. */
int dos_device_name(const char *base);

/*
 * One component of len bytes as DOS looks it up (no '\' in it): base cut to
 * 8 characters, extension to 3, letters in upper case (to_upper), into out
 * (DOS_NAME_SIZE bytes). "." and ".." come back as themselves. Returns the
 * length written, or 0 when DOS refuses the name: a character it refuses,
 * no base before the dot, a second dot.
 */
unsigned dos_name_check(const char *part, unsigned len, char *out);

/*
 * Any component of len bytes made a name DOS takes, as DOS would cut it:
 * leading dots and every dot after the first dropped, base cut to 8 and
 * extension to 3, refused characters as '_', upper case, and '_' before a
 * device's name ("_CON"). Into out (DOS_NAME_SIZE bytes); returns the
 * length, 0 when nothing is left, and sets *changed to 1 when anything but
 * the case of a letter changed. Two names are one on DOS when they come
 * out the same.
 */
unsigned dos_name_make_safe(const char *part, unsigned len, char *out, int *changed);

/*
 * 1 when every component of path between its backslashes is a name that DOS
 * holds as it stands (letters of either case), or "." or "..". An empty
 * component passes; a caller that refuses one looks for it itself.
 */
int dos_path_names(const char *path);

#endif
