/* The user's choices and the running state of one installation. */
#ifndef INSTALL_CONTEXT_H
#define INSTALL_CONTEXT_H

#include "../platform/sizes.h"
#include "../platform/types.h"

/* The installation directory that the path entry offers first. */
#define DEFAULT_TARGET_PATH "\\MRV"
/* The longest installation directory the path entry takes, its leading backslash counted. */
enum { TARGET_PATH_LENGTH = 39 };

struct InstallContext {
	char target_drive[3];		 /* "C:": letter in upper case, then a colon */
	char target_path[DIR_PATH_SIZE]; /* from the drive's root: "\MRV" */
	char source_drive[3];
	i16 disk_number;     /* the distribution disk whose manifest is next */
	u16 saved_drive;     /* current at start, 1 = A: */
	i16 failed_archives; /* archives the archiver could not unpack */
};

/* A drive text ("C:") as the platform numbers drives: 1 = A:. */
static inline int drive_number(const char *drive)
{
	return drive[0] - 'A' + 1;
}

#endif
