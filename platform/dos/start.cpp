/* Start-up on MS-DOS: after start.S has checked the processor and memory, the coprocessor, then the program. */
#include "../platform.h"
#include "../x87.h"

/* Weak: linked only into a program that asks for the coprocessor, the probe only runs there. */
void fpu_detect(void) __attribute__((weak));

extern "C" void __attribute__((noreturn)) dos_start(void)
{
	if (fpu_detect)
		fpu_detect();
	terminate(program_main());
}
