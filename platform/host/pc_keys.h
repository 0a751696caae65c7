/* The PC's extended keys: their scan codes (pc_keys.cpp) and the terminal sequences that stand for them (escape_sequences.cpp). */
#ifndef HOST_PC_KEYS_H
#define HOST_PC_KEYS_H

#include "../key_codes.h"

/* The keys beyond the typewriter's that a terminal reports with an escape sequence. */
enum PcKey {
	PC_F1,
	PC_F2,
	PC_F3,
	PC_F4,
	PC_F5,
	PC_F6,
	PC_F7,
	PC_F8,
	PC_F9,
	PC_F10,
	PC_F11,
	PC_F12,
	PC_UP,
	PC_DOWN,
	PC_LEFT,
	PC_RIGHT,
	PC_HOME,
	PC_END,
	PC_PAGE_UP,
	PC_PAGE_DOWN,
	PC_INSERT,
	PC_DELETE,
	PC_TAB,
	PC_KEY_COUNT
};

/* DEL, the byte most terminals send for the Backspace key. */
enum { TERMINAL_DEL = 127 };

/* Shift, Alt and Ctrl: the bits of xterm's modifier parameter, less one. */
enum { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

/*
 * The scan code a PC gives, after its 0, for a key with modifiers (Alt
 * before Ctrl before Shift, as the BIOS ranks them), or -1 when it gives none.
 */
int pc_scan_code(int key, int mods);
/* The scan code of Alt and a character of the PC's keyboard, or -1. */
int pc_alt_scan_code(int ch);
/*
 * A terminal's escape sequence for a key, from the byte after its Esc
 * ("[1;2P", "OA", "[15~"): the key, and its modifiers in *mods; -1 for a
 * sequence of no PC key.
 */
int terminal_sequence_key(const char *seq, int *mods);

#endif
