/* The MS-DOS error codes: what the backends report and what callers compare with. */
#ifndef PLATFORM_ERRORS_H
#define PLATFORM_ERRORS_H

enum {
	ERROR_FILE_NOT_FOUND = 2,
	ERROR_PATH_NOT_FOUND = 3,
	ERROR_TOO_MANY_OPEN_FILES = 4,
	ERROR_ACCESS_DENIED = 5,
	ERROR_INVALID_HANDLE = 6,
	ERROR_INSUFFICIENT_MEMORY = 8,
	ERROR_BAD_FORMAT = 11,
	ERROR_NO_MORE_FILES = 18,
	ERROR_WRITE_PROTECTED = 19,
	ERROR_GENERAL_FAILURE = 31,
	/* What a caller reports for a write the disk took only part of; DOS gives no error then. */
	ERROR_DISK_FULL = 39,
};

#endif
