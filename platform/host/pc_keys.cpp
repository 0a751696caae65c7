/* The PC keyboard's scan codes: what each extended key, and Alt with a character, gives after its 0. */
#include <cstring>
#include <initializer_list>

#include "pc_keys.h"

/*
 * The PC's extended keys: the scan code each gives after its 0, plain, with
 * Shift, Ctrl and Alt (an enhanced keyboard's codes, as INT 16h function 10h
 * reports them); 0 where the PC gives no extended code.
 */
// clang-format off
static const unsigned char scan_codes[PC_KEY_COUNT][4] = {
	/* plain  Shift  Ctrl   Alt */
	{0x3b, 0x54, 0x5e, 0x68},	/* F1 */
	{0x3c, 0x55, 0x5f, 0x69},	/* F2 */
	{0x3d, 0x56, 0x60, 0x6a},	/* F3 */
	{0x3e, 0x57, 0x61, 0x6b},	/* F4 */
	{0x3f, 0x58, 0x62, 0x6c},	/* F5 */
	{0x40, 0x59, 0x63, 0x6d},	/* F6 */
	{0x41, 0x5a, 0x64, 0x6e},	/* F7 */
	{0x42, 0x5b, 0x65, 0x6f},	/* F8 */
	{0x43, 0x5c, 0x66, 0x70},	/* F9 */
	{0x44, 0x5d, 0x67, 0x71},	/* F10 */
	{0x85, 0x87, 0x89, 0x8b},	/* F11 */
	{0x86, 0x88, 0x8a, 0x8c},	/* F12 */
	{0x48, 0x48, 0x8d, 0x98},	/* Up */
	{0x50, 0x50, 0x91, 0xa0},	/* Down */
	{0x4b, 0x4b, 0x73, 0x9b},	/* Left */
	{0x4d, 0x4d, 0x74, 0x9d},	/* Right */
	{0x47, 0x47, 0x77, 0x97},	/* Home */
	{0x4f, 0x4f, 0x75, 0x9f},	/* End */
	{0x49, 0x49, 0x84, 0x99},	/* Page Up */
	{0x51, 0x51, 0x76, 0xa1},	/* Page Down */
	{0x52, 0x52, 0x92, 0xa2},	/* Insert */
	{0x53, 0x53, 0x93, 0xa3},	/* Delete */
	{0x00, 0x0f, 0x94, 0xa5},	/* Tab: plain, the character 9 */
};
// clang-format on

/*
 * The PC keyboard's rows of characters, unshifted and shifted, from the scan
 * code of each row's first key. Alt and a key gives its scan code; on the
 * digit row, its scan code plus 76h (Alt-1 is 78h).
 */
static const struct {
	unsigned char first_scan, alt_offset;
	const char *plain, *shifted;
} rows[] = {
	{0x02, 0x76, "1234567890-=", "!@#$%^&*()_+"},
	{0x10, 0, "qwertyuiop[]", "QWERTYUIOP{}"},
	{0x1e, 0, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
	{0x2b, 0, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

/* Keys outside the rows that give a code with Alt: Enter, Backspace (both its codes), Tab. */
static const struct {
	char ch;
	unsigned char scan;
} alt_others[] = {
	{KEY_ENTER_CODE, 0x1c},
	{TERMINAL_DEL, 0x0e},
	{KEY_BACKSPACE_CODE, 0x0e},
	{KEY_TAB_CODE, 0xa5},
};

int pc_scan_code(int key, int mods)
{
	int column = mods & MOD_ALT ? 3 : mods & MOD_CTRL ? 2 : mods & MOD_SHIFT ? 1 : 0;

	if (key < 0 || key >= PC_KEY_COUNT || !scan_codes[key][column])
		return -1;
	return scan_codes[key][column];
}

int pc_alt_scan_code(int ch)
{
	for (const auto &row : rows)
		for (const char *keys : {row.plain, row.shifted}) {
			const char *at = ch > 0 && ch < 128 ? strchr(keys, ch) : 0;

			if (at)
				return row.first_scan + (int)(at - keys) + row.alt_offset;
		}
	for (const auto &k : alt_others)
		if (k.ch == ch)
			return k.scan;
	return -1;
}
