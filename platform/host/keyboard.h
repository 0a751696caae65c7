/* The emulated keyboard's DOS service: key codes as DOS function 08h hands them out. */
#ifndef HOST_KEYBOARD_H
#define HOST_KEYBOARD_H

/* Its callers' tests name the PC's keys too. */
#include "pc_keys.h"

/* Waits for the next code; -1 once redirected input has run out. */
int keyboard_read(void);
/* 1 when a code is waiting; also 1 at the end of redirected input, as DOS says. */
int keyboard_waiting(void);
/*
 * While a program runs: takes the keys typed at the terminal so far, keeping
 * them for the next reads; true when one was Ctrl-C, the break, which is not kept.
 */
bool keyboard_take_break(void);

#endif
