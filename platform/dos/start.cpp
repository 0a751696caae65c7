/* Start-up on MS-DOS: after start.S has checked the machine, the coprocessor, then the program. */
#include "machine.h"
#include "../platform.h"

#ifndef DOS_PROGRAM_USES_SCREEN
#define DOS_PROGRAM_USES_SCREEN 0
#endif

/* A program without a screen links no screen log: it stays small and writes nothing. */
void (*const program_exit_hook)(int code) =
	DOS_PROGRAM_USES_SCREEN ? screen_log_exit : 0;

extern "C" void __attribute__((noreturn)) dos_start(void)
{
	fpu_detect();
	terminate(program_main());
}
