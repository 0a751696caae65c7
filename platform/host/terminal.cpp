/* The host terminal as the PC's display and keyboard, through ncurses. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ncurses.h>

#include "../cp437.h"
#include "machine.h"

static SCREEN *term;
static FILE *term_out;
static bool active;
static bool many_colours;	/* 16 colours and a pair for every attribute */

bool terminal_active(void)
{
	return active;
}

/* The PC's colour order is not the terminal's. */
static const short pc_to_curses[8] = {
	COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
	COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

static void setup_colours(void)
{
	start_color();
	many_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
	for (short bg = 0; bg < 8; bg++)
		for (short fg = 0; fg < (many_colours ? 16 : 8); fg++) {
			short pair = many_colours ? (short)(1 + bg * 16 + fg)
						  : (short)(bg * 8 + fg);
			short f = (short)(pc_to_curses[fg & 7] + (fg & 8));

			if (pair > 0 && pair < COLOR_PAIRS)
				init_pair(pair, f, pc_to_curses[bg]);
		}
}

static void cell_style(u8 attr, attr_t *a, short *pair)
{
	unsigned fg = attr & 15, bg = (attr >> 4) & 7;

	*a = A_NORMAL;
	if (many_colours) {
		*pair = (short)(1 + bg * 16 + fg);
	} else {
		*pair = (short)(bg * 8 + (fg & 7));
		if (fg & 8)
			*a |= A_BOLD;
	}
	if (attr & 0x80)
		*a |= A_BLINK;
}

static void restore(void)
{
	if (active) {
		endwin();
		active = false;
	}
}

static void on_signal(int sig)
{
	restore();
	signal(sig, SIG_DFL);
	raise(sig);
}

int terminal_start(std::string *why)
{
	setlocale(LC_ALL, "");
	term_out = fopen("/dev/tty", "w");
	if (!term_out)
		term_out = stdout;
	term = newterm(0, term_out, stdin);
	if (!term) {
		*why = "this terminal cannot be driven (is TERM set?)";
		return 2;
	}
	active = true;
	if (COLS < SCREEN_COLS || LINES < SCREEN_ROWS) {
		char msg[128];

		snprintf(msg, sizeof(msg),
			 "the terminal is %d x %d; the PC's screen needs at "
			 "least 80 x 25",
			 COLS, LINES);
		restore();
		*why = msg;
		return 2;
	}
	raw();
	noecho();
	nonl();
	keypad(stdscr, TRUE);
	set_escdelay(25);
	if (has_colors())
		setup_colours();
	atexit(restore);
	for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGSEGV,
			SIGBUS, SIGFPE, SIGABRT})
		signal(sig, on_signal);
	terminal_draw();
	return 0;
}

/* What stays on the terminal afterwards: the screen's text, as DOS leaves it. */
static void print_last_screen(void)
{
	int last = -1;

	for (int row = 0; row < SCREEN_ROWS; row++)
		for (int col = 0; col < SCREEN_COLS; col++)
			if ((machine.cells[row * SCREEN_COLS + col] & 0xff) > ' ')
				last = row;
	for (int row = 0; row <= last; row++) {
		std::string line;

		for (int col = 0; col < SCREEN_COLS; col++) {
			char glyph[4];
			int n = cp437_utf8(
				(u8)machine.cells[row * SCREEN_COLS + col], glyph);

			line.append(glyph, (size_t)n);
		}
		while (!line.empty() && line.back() == ' ')
			line.pop_back();
		fprintf(term_out, "%s\n", line.c_str());
	}
	fflush(term_out);
}

void terminal_stop(void)
{
	restore();
	print_last_screen();
}

void terminal_draw(void)
{
	if (COLS < SCREEN_COLS || LINES < SCREEN_ROWS) {
		erase();
		mvaddstr(0, 0, "Enlarge the terminal to 80 x 25.");
		refresh();
		return;
	}
	for (int row = 0; row < SCREEN_ROWS; row++)
		for (int col = 0; col < SCREEN_COLS; col++) {
			u16 cell = machine.cells[row * SCREEN_COLS + col];
			wchar_t wc[2] = {(wchar_t)cp437_glyph[cell & 0xff], 0};
			cchar_t cc;
			attr_t a;
			short pair;

			if (!wc[0])
				wc[0] = L' ';
			cell_style((u8)(cell >> 8), &a, &pair);
			setcchar(&cc, wc, a, has_colors() ? pair : 0, 0);
			mvadd_wch(row, col, &cc);
		}
	if (machine.cursor_row < SCREEN_ROWS && machine.cursor_col < SCREEN_COLS) {
		curs_set(1);
		move(machine.cursor_row, machine.cursor_col);
	} else {
		curs_set(0);
	}
	refresh();
}

/* PC scan codes of the keys that DOS hands out as 0 and a second code. */
static int scan_code(int key)
{
	static const struct {
		int key, scan;
	} keys[] = {
		{KEY_UP, 72},	{KEY_DOWN, 80},	 {KEY_LEFT, 75},  {KEY_RIGHT, 77},
		{KEY_HOME, 71}, {KEY_END, 79},	 {KEY_PPAGE, 73}, {KEY_NPAGE, 81},
		{KEY_IC, 82},	{KEY_DC, 83},	 {KEY_F(11), 133},
		/* F12 and Ctrl-F4 (F28 to curses) are the machine's disk change. */
		{KEY_F(12), DISK_CHANGE_SCAN}, {KEY_F(28), DISK_CHANGE_SCAN},
	};

	if (key >= KEY_F(1) && key <= KEY_F(10))
		return 59 + (key - KEY_F(1));
	for (const auto &k : keys)
		if (k.key == key)
			return k.scan;
	return -1;
}

int terminal_key(int wait_ms, int codes[2])
{
	wint_t wc;
	int kind;

	terminal_draw();
	for (;;) {
		timeout(wait_ms);
		kind = get_wch(&wc);
		if (kind == ERR)
			return 0;
		if (kind == KEY_CODE_YES) {
			int scan;

			if (wc == KEY_RESIZE) {
				terminal_draw();
				continue;
			}
			if (wc == KEY_BACKSPACE) {
				codes[0] = 8;
				return 1;
			}
			if (wc == KEY_ENTER) {
				codes[0] = 13;
				return 1;
			}
			scan = scan_code((int)wc);
			if (scan < 0)
				continue;
			codes[0] = 0;
			codes[1] = scan;
			return 2;
		}
		if (wc == 127) {
			codes[0] = 8;
			return 1;
		}
		if (wc == '\n') {
			codes[0] = 13;
			return 1;
		}
		if (wc < 128) {
			codes[0] = (int)wc;
			return 1;
		}
		int c = cp437_from_unicode((unsigned)wc);

		if (c >= 0) {
			codes[0] = c;
			return 1;
		}
	}
}
