/* The emulated keyboard: key codes as DOS function 08h hands them out, and what each PC key gives. */
#include "keyboard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "machine.h"
#include "../backend.h"

enum { CTRL_C = 3 };

/* Codes read but not yet handed out: the second code of an extended key. */
static int queue[8];
static unsigned queued;

static bool fed;		/* keys given by a test, not standard input */
static std::string fed_keys;
static size_t fed_pos;

void machine_feed_keys(const std::string &keys)
{
	fed = true;
	fed_keys = keys;
	fed_pos = 0;
	queued = 0;
}

static void push(int code)
{
	if (queued < sizeof(queue) / sizeof(queue[0]))
		queue[queued++] = code;
}

static int pop(void)
{
	int code = queue[0];

	for (unsigned i = 1; i < queued; i++)
		queue[i - 1] = queue[i];
	queued--;
	return code;
}

/* The next byte of redirected input, or -1 at its end; waits when asked. */
static int input_byte(bool wait)
{
	unsigned char b;
	ssize_t got;

	if (fed)
		return fed_pos < fed_keys.size() ? (unsigned char)fed_keys[fed_pos++]
						 : -1;
	if (!wait) {
		struct pollfd p = {0, POLLIN, 0};

		if (poll(&p, 1, 0) <= 0)
			return -2;
	}
	do
		got = read(0, &b, 1);
	while (got < 0 && errno == EINTR);
	return got == 1 ? b : -1;
}

/* Ctrl-C at the console ends the program, as DOS's break handler does. */
static void console_break(void)
{
	screen_teletype('^');
	screen_teletype('C');
	screen_teletype('\r');
	screen_teletype('\n');
	dos_exit(0);
}

/*
 * The codes of the next key from redirected input, as terminal_key gives
 * them; -1 at the end of the input when not waiting.
 */
static int input_key(bool wait, int codes[2])
{
	int code = input_byte(wait);

	if (code == -1)
		return -1;
	if (code < 0)
		return 0;
	codes[0] = code;
	if (code != 0)
		return 1;
	/* An extended key's second code follows its 0 at once. */
	code = input_byte(true);
	if (code < 0)
		return 1;
	codes[1] = code;
	return 2;
}

/* Queues the codes of the next key: 1 when it came, 0 when none came in time, -1 at the end of redirected input. */
static int fetch(bool wait)
{
	int codes[2], n;

	for (;;) {
		n = terminal_active() ? terminal_key(wait ? -1 : 20, codes)
				      : input_key(wait, codes);
		if (n == 2 && codes[1] == DISK_CHANGE_SCAN) {
			/* The machine's own key: the program never sees it. */
			machine_change_disks();
			continue;
		}
		break;
	}
	if (n < 0)
		return -1;
	if (terminal_active() && n == 1 && codes[0] == CTRL_C)
		console_break();
	for (int i = 0; i < n; i++)
		push(codes[i]);
	return n > 0;
}

int keyboard_read(void)
{
	/* At the end of redirected input the platform ends the program. */
	while (!queued)
		if (fetch(true) < 0)
			return -1;
	return pop();
}

int keyboard_waiting(void)
{
	/* DOS reports a key waiting at the end of a file; the read ends it. */
	return queued ? 1 : fetch(false) != 0;
}

/*
 * The PC's extended keys: the scan code each gives after its 0, plain, with
 * Shift, Ctrl and Alt (an enhanced keyboard's codes, as INT 16h function 10h
 * reports them); 0 where the PC gives no extended code.
 */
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
	{'\r', 0x1c}, {127, 0x0e}, {8, 0x0e}, {'\t', 0xa5},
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

/*
 * The keys of the ANSI escape sequences terminals send (xterm, VT220, rxvt,
 * the Linux console): by final character, and "~" sequences by number.
 */
static const struct {
	char final;
	unsigned char key, mods;
} sequence_finals[] = {
	{'A', PC_UP, 0},    {'B', PC_DOWN, 0},	{'C', PC_RIGHT, 0},
	{'D', PC_LEFT, 0},  {'H', PC_HOME, 0},	{'F', PC_END, 0},
	{'P', PC_F1, 0},    {'Q', PC_F2, 0},	{'R', PC_F3, 0},
	{'S', PC_F4, 0},    {'Z', PC_TAB, MOD_SHIFT},
};

static const struct {
	unsigned char number, key;
} sequence_numbers[] = {
	{1, PC_HOME},	 {2, PC_INSERT}, {3, PC_DELETE}, {4, PC_END},
	{5, PC_PAGE_UP}, {6, PC_PAGE_DOWN}, {7, PC_HOME}, {8, PC_END},
	{11, PC_F1},	 {12, PC_F2},	 {13, PC_F3},	 {14, PC_F4},
	{15, PC_F5},	 {17, PC_F6},	 {18, PC_F7},	 {19, PC_F8},
	{20, PC_F9},	 {21, PC_F10},	 {23, PC_F11},	 {24, PC_F12},
};

/* The Linux console's F1 to F5: Esc [ [ A to E. */
static const char linux_console_finals[] = "ABCDE";

int terminal_sequence_key(const char *seq, int *mods)
{
	int params[2] = {0, 0}, count = 0, modifier;
	const char *p;

	*mods = 0;
	if (seq[0] != '[' && seq[0] != 'O')
		return -1;
	if (seq[0] == '[' && seq[1] == '[') {
		p = seq[2] ? strchr(linux_console_finals, seq[2]) : 0;
		return p && !seq[3] ? PC_F1 + (int)(p - linux_console_finals) : -1;
	}
	for (p = seq + 1; (*p >= '0' && *p <= '9') || *p == ';'; p++) {
		if (*p == ';') {
			if (++count > 1)
				return -1;
		} else if (params[count] < 1000) {
			params[count] = params[count] * 10 + (*p - '0');
		}
	}
	if (!*p || p[1])
		return -1;
	/* Esc O 2 P, the older form, puts the modifier where Esc [ 1 ; 2 P has it. */
	modifier = count ? params[1] : seq[0] == 'O' ? params[0] : 0;
	if (modifier > 1)
		*mods = ((modifier - 1) & 7) | ((modifier - 1) & 8 ? MOD_ALT : 0);
	if (*p == '~') {
		if (seq[0] != '[')
			return -1;
		for (const auto &n : sequence_numbers)
			if (n.number == params[0])
				return n.key;
		return -1;
	}
	if (seq[0] == '[' && params[0] > 1)
		return -1;
	for (const auto &f : sequence_finals)
		if (f.final == *p) {
			*mods |= f.mods;
			return f.key;
		}
	return -1;
}
