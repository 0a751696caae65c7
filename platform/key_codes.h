/* The PC's key codes as read_key hands them out, and the machine's disk-change key. */
#ifndef PLATFORM_KEY_CODES_H
#define PLATFORM_KEY_CODES_H

enum {
	/* An extended key: 0, then its scan code on the next read. */
	KEY_EXTENDED_CODE = 0,
	KEY_CTRL_C_CODE = 3,
	KEY_BACKSPACE_CODE = 8,
	KEY_TAB_CODE = 9,
	KEY_ENTER_CODE = 13,
	KEY_ESC_CODE = 27,
};

/*
 * The scan code, after its 0, of the key that changes the disks of the
 * emulated PC's floppy drives: Ctrl-F4's, which no program of the kit reads
 * (a terminal's F12 gives it too). On a real PC it is only a key.
 */
enum { DISK_CHANGE_SCAN = 0x61 };

#endif
