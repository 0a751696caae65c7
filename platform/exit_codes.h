/* The exit codes the platform itself ends a program with; plain defines, for start.S as well. */
#ifndef PLATFORM_EXIT_CODES_H
#define PLATFORM_EXIT_CODES_H

/*
 * The program could not start (no 386, too little memory, a setting the
 * emulated PC cannot take, a terminal that cannot show the screen): the
 * highest code, which no program of the kit ends with by choice.
 */
#define EXIT_CANNOT_START 255

/* Redirected key input ran out before the program was done with it. */
#define EXIT_KEY_INPUT_ENDED 3

#endif
