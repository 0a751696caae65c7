/* The host terminal as the PC's display, through ncurses: the screen, the status line, the start and the end. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ncurses.h>
#include <term.h>
#include <string>
#include <vector>

#include "../cp437.h"
#include "machine.h"

/* How long curses waits for the rest of a known sequence after Esc. */
enum { ESC_DELAY_MS = 10 };

static SCREEN *term;
static FILE *term_out;
static bool active;
static bool shown_too_small; /* the notice is up instead of the PC's screen */
static bool many_colours;    /* 16 colours and a pair for every attribute */

bool terminal_active(void)
{
	return active;
}

/* The PC's colour order is not the terminal's. */
static const short pc_to_curses[8] = {
	COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
	COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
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

/* The machine's own line, when the terminal has no row for it: in the title. */
static bool title_pushed;
static std::string title_shown;

static bool capability(const char *s)
{
	return s && s != (const char *)-1;
}

static int put_char(int c)
{
	return putc(c, term_out);
}

/*
 * Straight to the terminal, after what curses has drawn (curses's own putp
 * would write to standard output, which may be a file).
 */
static void output(const char *s, bool capability_string = true)
{
	if (capability_string)
		tputs(s, 1, put_char);
	else
		fputs(s, term_out);
	fflush(term_out);
}

static void set_title(const std::string &text)
{
	const char *to = tigetstr((char *)"tsl"), *from = tigetstr((char *)"fsl");

	if (text == title_shown)
		return;
	if (tigetflag((char *)"XT") > 0) {
		/* An xterm keeps a stack of titles: the user's is given back at the end. */
		if (!title_pushed)
			output("\033[22;0t");
		title_pushed = true;
		output(("\033]2;" + text + "\007").c_str(), false);
	} else if (tigetflag((char *)"hs") > 0 && capability(to) && capability(from)) {
		output(tparm(to, 0));
		output(text.c_str(), false);
		output(from);
	} else {
		return;
	}
	title_shown = text;
}

static void restore(void)
{
	const char *clear_title = tigetstr((char *)"dsl");

	if (active) {
		if (title_pushed)
			output("\033[23;0t");
		else if (!title_shown.empty() && capability(clear_title))
			output(clear_title);
		else if (!title_shown.empty())
			set_title("");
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

/* The message of a refusal: why, and the other way to run the program. */
static std::string refusal(const std::string &why)
{
	return why + ", so it cannot show the PC's screen.\n"
		     "Run it in a terminal that can (xterm, tmux, the Linux console), "
		     "or give the keys on standard input, each byte one key, e.g.\n"
		     "  printf ' c' | DOS_DRIVE_C=/some/folder install\n"
		     "(README.md, \"The emulated PC\").";
}

int terminal_start(std::string *why)
{
	const char *name = getenv("TERM");
	std::string type = std::string("TERM=") + (name ? name : "");
	bool can_place_cursor;
	int found;

	setlocale(LC_ALL, "");
	term_out = fopen("/dev/tty", "w");
	if (!term_out)
		term_out = stdout;
	/* Asked of terminfo before curses starts, which would leave its tracks on the terminal. */
	if (setupterm(0, fileno(term_out), &found) != OK) {
		*why = refusal("this terminal (" + type + ") is not in the terminfo database");
		return EXIT_CANNOT_START;
	}
	can_place_cursor = capability(tigetstr((char *)"cup"));
	del_curterm(cur_term);
	if (!can_place_cursor) {
		*why = refusal("this terminal (" + type + ") cannot move its cursor");
		return EXIT_CANNOT_START;
	}
	term = newterm(0, term_out, stdin);
	if (!term) {
		*why = refusal("curses cannot drive this terminal (" + type + ")");
		return EXIT_CANNOT_START;
	}
	active = true;
	raw();
	noecho();
	nonl();
	keypad(stdscr, TRUE);
	set_escdelay(ESC_DELAY_MS);
	if (has_colors())
		setup_colours();
	atexit(restore);
	for (int sig :
	     {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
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
			int n = cp437_utf8((u8)machine.cells[row * SCREEN_COLS + col], glyph);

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

bool terminal_fits(void)
{
	return COLS >= SCREEN_COLS && LINES >= SCREEN_ROWS;
}

void terminal_resized(void)
{
	/* Keys typed at the notice are no answer to a screen not seen. */
	if (shown_too_small && terminal_fits())
		flushinp();
	shown_too_small = !terminal_fits();
	erase();
	terminal_draw();
}

/*
 * What is in each drive, how to change disks and how to quit, in width
 * columns: host folders are cut from the left to make it fit.
 */
static std::string status_text(size_t width)
{
	std::vector<std::string> parts;
	std::vector<size_t> folder_parts;
	std::string text;

	for (int d = 0; d < 26; d++) {
		const Drive &drive = machine.drives[d];
		char line[64];

		if (!drive.mapped)
			continue;
		if (drive.disks.size() > 1) {
			snprintf(line, sizeof(line), "%c: disk %u of %zu - F12 next disk", 'A' + d,
				 drive.disk + 1, drive.disks.size());
			parts.push_back(line);
		} else {
			folder_parts.push_back(parts.size());
			parts.push_back(std::string(1, (char)('A' + d)) + ": " + drive.folder);
		}
	}
	parts.push_back("Ctrl-C quits");
	for (;;) {
		size_t length = 0, longest = 0;
		std::string *cut = 0;

		for (const std::string &part : parts)
			length += part.size() + (length ? 3 : 0);
		if (length <= width)
			break;
		for (size_t i : folder_parts)
			if (parts[i].size() > longest) {
				longest = parts[i].size();
				cut = &parts[i];
			}
		/* "C: ..." and a few characters of the folder's end at least. */
		if (!cut || longest <= 12)
			break;
		if (cut->compare(3, 3, "..."))
			cut->replace(3, 3, "...");
		else
			cut->erase(6, 1);
	}
	for (const std::string &part : parts)
		text += (text.empty() ? "" : " | ") + part;
	return text.substr(0, width);
}

/* The status line on the row below the PC's screen; its text, for the title, where there is none. */
static std::string draw_status(void)
{
	std::string text;

	if (LINES == SCREEN_ROWS)
		return status_text(1000);
	text = status_text((size_t)COLS);
	text.resize((size_t)COLS, ' ');
	attrset(A_REVERSE);
	mvaddnstr(SCREEN_ROWS, 0, text.c_str(), COLS);
	attrset(A_NORMAL);
	return "";
}

void terminal_draw(void)
{
	std::string title;

	if (!terminal_fits()) {
		char size[64];

		snprintf(size, sizeof(size), "It is %d x %d now. Ctrl-C quits.", COLS, LINES);
		shown_too_small = true;
		erase();
		mvaddnstr(0, 0, "Enlarge the terminal to 80 x 25.", COLS);
		mvaddnstr(1, 0, size, COLS);
		curs_set(0);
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
	title = draw_status();
	if (machine.cursor_row < SCREEN_ROWS && machine.cursor_col < SCREEN_COLS) {
		curs_set(1);
		move(machine.cursor_row, machine.cursor_col);
	} else {
		curs_set(0);
	}
	refresh();
	if (!title.empty())
		set_title(title);
}
