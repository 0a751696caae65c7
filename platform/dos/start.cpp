/* Start-up on MS-DOS: after start.S has checked the processor and memory, the coprocessor, then the program. */
#include "../platform.h"
#include "../x87.h"

extern "C" void __attribute__((noreturn)) dos_start(void)
{
	fpu_detect();
	terminate(program_main());
}
