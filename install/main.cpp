/* The installer's entry: the whole program is the installation sequence. */
#include "stages.h"
#include "../platform/platform.h"

int program_main(void)
{
	run_installation();
}
