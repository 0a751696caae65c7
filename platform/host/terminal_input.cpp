/* The host terminal as the PC's keyboard, through ncurses: its keys and escape sequences as PC key codes. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <cstdlib>
#include <ncurses.h>
#include <string>

#include "../cp437.h"
#include "machine.h"
#include "pc_keys.h"
#include "terminal_input.h"

/* How long a key may lag behind its Esc to count as Alt and the key. */
enum { ALT_WAIT_MS = 25 };

/* The PC key a curses key code stands for, through the sequence the terminal sends for it. */
static int curses_key(int code, int *mods)
{
	char *seq = keybound(code, 0);
	int key = -1;

	*mods = 0;
	if (seq && seq[0] == KEY_ESC_CODE)
		key = terminal_sequence_key(seq + 1, mods);
	free(seq);
	return key;
}

/* The next character or curses key within wait_ms (-1: wait): get_wch's kind. */
static int next_input(int wait_ms, wint_t *wc)
{
	timeout(wait_ms);
	return get_wch(wc);
}

/* The codes of an extended key: their count, 0 when the PC has no such key. */
static int extended_key(int key, int mods, int codes[2])
{
	/* F12 is the machine's disk-change key, as Ctrl-F4 is. */
	int scan = key == PC_F12 && !mods ? DISK_CHANGE_SCAN : pc_scan_code(key, mods);

	if (scan < 0)
		return 0;
	codes[0] = KEY_EXTENDED_CODE;
	codes[1] = scan;
	return 2;
}

/* The rest of an escape sequence curses does not know: parameters, then one final character. */
static std::string read_sequence(char intro)
{
	std::string seq(1, intro);
	wint_t wc;
	int kind;

	while (seq.size() < 16) {
		kind = next_input(ALT_WAIT_MS, &wc);
		if (kind == ERR)
			break;
		if (kind == KEY_CODE_YES || wc < 0x20 || wc > 0x7e) {
			/* Not part of it: a key of its own. */
			if (kind == KEY_CODE_YES)
				ungetch((int)wc);
			else
				unget_wch(wc);
			break;
		}
		seq += (char)wc;
		/* The Linux console's F1 to F5 are Esc [ [ and a letter. */
		if (wc >= 0x40 && seq != "[[")
			break;
	}
	return seq;
}

/*
 * What came after an Esc: nothing (a lone Esc), Alt and a key, or the rest
 * of an escape sequence. The codes' count, 0 for what the PC has no key for.
 */
static int after_escape(int codes[2])
{
	wint_t wc;
	int kind = next_input(ALT_WAIT_MS, &wc), mods = 0, scan = -1;

	if (kind == ERR) {
		codes[0] = KEY_ESC_CODE;
		return 1;
	}
	if (kind == KEY_CODE_YES) {
		if (wc == KEY_RESIZE) {
			ungetch((int)wc);
			codes[0] = KEY_ESC_CODE;
			return 1;
		}
		/* Esc before a key is how some terminals send Alt with it. */
		int key = curses_key((int)wc, &mods);

		return extended_key(key, mods | MOD_ALT, codes);
	}
	if (wc == KEY_ESC_CODE) {
		/* Esc twice is two Escs. */
		unget_wch(wc);
		codes[0] = KEY_ESC_CODE;
		return 1;
	}
	if (wc == '[' || wc == 'O') {
		std::string seq = read_sequence((char)wc);

		if (seq.size() > 1) {
			int key = terminal_sequence_key(seq.c_str(), &mods);

			return extended_key(key, mods, codes);
		}
	}
	/* Alt and a character: the terminal sends Esc before it. */
	if (wc < 128)
		scan = pc_alt_scan_code((int)wc);
	if (scan < 0)
		return 0;
	codes[0] = KEY_EXTENDED_CODE;
	codes[1] = scan;
	return 2;
}

int terminal_key(int wait_ms, int codes[2])
{
	wint_t wc;
	int kind, n, mods, c;

	terminal_draw();
	for (;;) {
		kind = next_input(wait_ms, &wc);
		if (kind == ERR)
			return 0;
		n = 1;
		if (kind == KEY_CODE_YES) {
			if (wc == KEY_RESIZE) {
				terminal_resized();
				continue;
			}
			if (wc == KEY_BACKSPACE) {
				codes[0] = KEY_BACKSPACE_CODE;
			} else if (wc == KEY_ENTER) {
				codes[0] = KEY_ENTER_CODE;
			} else {
				int key = curses_key((int)wc, &mods);

				n = extended_key(key, mods, codes);
			}
		} else if (wc == KEY_ESC_CODE) {
			n = after_escape(codes);
		} else if (wc == TERMINAL_DEL) {
			codes[0] = KEY_BACKSPACE_CODE;
		} else if (wc == '\n') {
			codes[0] = KEY_ENTER_CODE;
		} else if (wc < 128) {
			codes[0] = (int)wc;
		} else {
			c = cp437_from_unicode((unsigned)wc);
			codes[0] = c;
			n = c >= 0;
		}
		if (!n)
			continue;
		/* Until the PC's screen fits, the keys wait for it; Ctrl-C still quits. */
		if (!terminal_fits() && !(n == 1 && codes[0] == KEY_CTRL_C_CODE))
			continue;
		return n;
	}
}
