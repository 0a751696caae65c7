// The PC's key codes for what terminals send: escape sequences of the kinds in use, Alt and a character.
#include <gtest/gtest.h>

#include "../../platform/host/keyboard.h"

namespace {

// The scan code the emulated keyboard gives for a sequence (after its Esc), -1 for none.
int scan_of(const char *seq)
{
	int mods, key = terminal_sequence_key(seq, &mods);

	return key < 0 ? -1 : pc_scan_code(key, mods);
}

// Scan codes as a PC's enhanced keyboard gives them after its 0.
const struct {
	const char *seq, *terminal;
	int scan;
} sequences[] = {
	{"OP", "xterm F1", 0x3b},
	{"[11~", "rxvt F1", 0x3b},
	{"[[A", "Linux console F1", 0x3b},
	{"[[E", "Linux console F5", 0x3f},
	{"[21~", "F10", 0x44},
	{"[23~", "F11", 0x85},
	{"[1;2P", "xterm Shift-F1", 0x54},
	{"O2P", "older xterm Shift-F1", 0x54},
	{"[21;2~", "Shift-F10", 0x5d},
	{"[15;5~", "Ctrl-F5", 0x62},
	{"[1;5S", "Ctrl-F4", 0x61},
	{"[1;3P", "Alt-F1", 0x68},
	{"[24;3~", "Alt-F12", 0x8c},
	{"[24;2~", "Shift-F12", 0x88},
	{"[1;6P", "Ctrl-Shift-F1: Ctrl's", 0x5e},
	{"[1;7P", "Ctrl-Alt-F1: Alt's", 0x68},
	{"[1;9A", "Meta-Up, as Alt", 0x98},
	{"[A", "Up", 0x48},
	{"OA", "Up, application mode", 0x48},
	{"[1;2A", "Shift-Up", 0x48},
	{"[1;5D", "Ctrl-Left", 0x73},
	{"[H", "Home", 0x47},
	{"[1~", "Home, VT220", 0x47},
	{"[8~", "End, rxvt", 0x4f},
	{"[3;5~", "Ctrl-Del", 0x93},
	{"[6;3~", "Alt-PgDn", 0xa1},
	{"[2~", "Ins", 0x52},
	{"[Z", "Shift-Tab", 0x0f},
	{"[99~", "no such key", -1},
	{"[1;2", "cut short", -1},
	{"[2A", "a count, not a key", -1},
	{"O~", "no such key", -1},
	{"[1;2;3P", "three parameters", -1},
	{"[M", "a mouse report", -1},
	{"[[F", "no sixth console key", -1},
	{"x", "no sequence", -1},
};

TEST(Keyboard, SequencesGiveThePcScanCodes)
{
	for (const auto &s : sequences)
		EXPECT_EQ(scan_of(s.seq), s.scan) << s.terminal << ": Esc " << s.seq;
}

const struct {
	int ch, scan;
} alt_keys[] = {
	{'a', 0x1e}, {'A', 0x1e},  {'q', 0x10}, {'p', 0x19},  {'l', 0x26}, {'z', 0x2c}, {'M', 0x32},
	{'1', 0x78}, {'!', 0x78},  {'0', 0x81}, {'-', 0x82},  {'=', 0x83}, {'[', 0x1a}, {']', 0x1b},
	{';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2b}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
	{'?', 0x35}, {'\r', 0x1c}, {127, 0x0e}, {'\t', 0xa5}, {' ', -1},   {200, -1},	{0, -1},
};

TEST(Keyboard, AltAndACharacterGivesItsKeysScanCode)
{
	for (const auto &k : alt_keys)
		EXPECT_EQ(pc_alt_scan_code(k.ch), k.scan) << "Alt and " << k.ch;
}

} // namespace
