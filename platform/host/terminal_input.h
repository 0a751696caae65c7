/* The host terminal's keys, as the emulated keyboard (keyboard.cpp) takes them. */
#ifndef HOST_TERMINAL_INPUT_H
#define HOST_TERMINAL_INPUT_H

/* The codes of the next key (one, or 0 and a scan code): their count, 0 when none came within wait_ms (-1: wait). */
int terminal_key(int wait_ms, int codes[2]);

#endif
