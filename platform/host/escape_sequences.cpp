/* The escape sequences terminals send for the PC's extended keys, read back into keys and modifiers. */
#include <cstring>

#include "pc_keys.h"

/*
 * The keys of the ANSI escape sequences terminals send (xterm, VT220, rxvt,
 * the Linux console): by final character, and "~" sequences by number.
 */
static const struct {
	char final;
	unsigned char key, mods;
} sequence_finals[] = {
	{'A', PC_UP, 0},   {'B', PC_DOWN, 0}, {'C', PC_RIGHT, 0},	{'D', PC_LEFT, 0},
	{'H', PC_HOME, 0}, {'F', PC_END, 0},  {'P', PC_F1, 0},		{'Q', PC_F2, 0},
	{'R', PC_F3, 0},   {'S', PC_F4, 0},   {'Z', PC_TAB, MOD_SHIFT},
};

static const struct {
	unsigned char number, key;
} sequence_numbers[] = {
	{1, PC_HOME},	   {2, PC_INSERT}, {3, PC_DELETE}, {4, PC_END},	 {5, PC_PAGE_UP},
	{6, PC_PAGE_DOWN}, {7, PC_HOME},   {8, PC_END},	   {11, PC_F1},	 {12, PC_F2},
	{13, PC_F3},	   {14, PC_F4},	   {15, PC_F5},	   {17, PC_F6},	 {18, PC_F7},
	{19, PC_F8},	   {20, PC_F9},	   {21, PC_F10},   {23, PC_F11}, {24, PC_F12},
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
