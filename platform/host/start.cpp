/* Start-up on the emulated PC: the machine from its settings, the coprocessor, then the program. */
#include <cstdio>
#include <string>
#include <unistd.h>

#include "machine.h"
#include "../platform.h"
#include "../x87.h"

/* Weak, as on DOS: the coprocessor is probed only in a program that asks for it. */
void fpu_detect(void) __attribute__((weak));

#ifndef HOST_PROGRAM_NAME
#error "HOST_PROGRAM_NAME names the program in the machine's messages"
#endif
#ifndef HOST_PROGRAM_USES_SCREEN
#define HOST_PROGRAM_USES_SCREEN 0
#endif

int main(int argc, char **argv)
{
	std::string why;
	int refused;

	/* A setting the machine cannot take: the program never starts. */
	if (machine_boot(&why)) {
		fprintf(stderr, "%s: %s\n", HOST_PROGRAM_NAME, why.c_str());
		return EXIT_CANNOT_START;
	}
	machine.program_name = HOST_PROGRAM_NAME;
	machine.args.assign(argv + 1, argv + argc);
	/* DOS holds 126 characters of tail: a longer one would reach the program cut. */
	size_t tail = 0;
	for (const std::string &arg : machine.args)
		tail += 1 + arg.size();
	if (tail > COMMAND_TAIL_LENGTH) {
		fprintf(stderr,
			"%s: the command line is %zu characters long; DOS takes %d after "
			"the program's name\n",
			HOST_PROGRAM_NAME, tail, (int)COMMAND_TAIL_LENGTH);
		return EXIT_CANNOT_START;
	}
	machine.stdout_to_host = !HOST_PROGRAM_USES_SCREEN;
	if (fpu_detect)
		fpu_detect();
	refused = HOST_PROGRAM_USES_SCREEN && isatty(0) ? terminal_start(&why) : 0;
	if (refused) {
		fprintf(stderr, "%s: %s\n", HOST_PROGRAM_NAME, why.c_str());
		return refused;
	}
	terminate(program_main());
}
