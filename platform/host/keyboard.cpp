/* The emulated keyboard's DOS service: key codes as function 08h hands them out, from a test, standard input or the terminal. */
#include "keyboard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "machine.h"
#include "terminal_input.h"
#include "../backend.h"

/* Codes read but not yet handed out: the second code of an extended key. */
static int queue[8];
static unsigned queued;

static bool fed; /* keys given by a test, not standard input */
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
		return fed_pos < fed_keys.size() ? (unsigned char)fed_keys[fed_pos++] : -1;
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
	if (code != KEY_EXTENDED_CODE)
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
	if (terminal_active() && n == 1 && codes[0] == KEY_CTRL_C_CODE)
		console_break();
	for (int i = 0; i < n; i++)
		push(codes[i]);
	return n > 0;
}

bool keyboard_take_break(void)
{
	int codes[2], n;
	bool broke = false;

	while (terminal_active() && (n = terminal_key(0, codes)) > 0) {
		if (n == 2 && codes[1] == DISK_CHANGE_SCAN)
			machine_change_disks();
		else if (n == 1 && codes[0] == KEY_CTRL_C_CODE)
			broke = true;
		else
			for (int i = 0; i < n; i++)
				push(codes[i]);
	}
	return broke;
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
