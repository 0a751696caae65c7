/* The coprocessor probe: exit code 1 when an x87 was found at start-up, 2 when none was. */
#include "../platform/platform.h"

int program_main(void)
{
	terminate(fpu_present() ? 1 : 2);
}
