/* The sizes of DOS paths and command tails, as the programs and both backends pass them on. */
#ifndef PLATFORM_SIZES_H
#define PLATFORM_SIZES_H

enum {
	/*
	 * A command tail's characters: the PSP keeps the tail in its last 128
	 * bytes, a length byte, the characters and the CR that ends them.
	 */
	COMMAND_TAIL_LENGTH = 126,
	PSP_TAIL_SIZE = COMMAND_TAIL_LENGTH + 2,
	/* A tail held as a string, without its length byte and CR. */
	COMMAND_TAIL_SIZE = COMMAND_TAIL_LENGTH + 1,
	/*
	 * A directory from its drive's root, "\MRV\RENDER": DOS keeps at most
	 * 63 characters of the current directory (function 47h's 64 bytes).
	 */
	DIR_PATH_SIZE = 64,
	/*
	 * A path with drive, directory and file name. DOS takes no more than
	 * 67 characters; the room above that lets DOS refuse a path that is
	 * too long, instead of a cut one naming another file.
	 */
	PATH_SIZE = 128,
};

#endif
