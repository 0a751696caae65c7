// Prints the keys that take the installer to a prompt, so that scripts (tools/pictures) type what the tests type.
#include <cstdio>
#include <cstring>

#include "keys.h"

int main(int argc, char **argv)
{
	// --without-tests: "n" at the system test offer, as a run without MORVTEST.EXE answers.
	bool without_tests = argc == 3 && !strcmp(argv[1], "--without-tests");

	if (without_tests) {
		argv++;
		argc--;
	}
	for (int p = 0; p < PROMPTS; p++)
		if (argc == 2 && !strcmp(argv[1], PROMPT_NAMES[p])) {
			Keys run;
			std::string keys =
				(without_tests ? run.without_tests() : run).up_to((Prompt)p);

			fwrite(keys.data(), 1, keys.size(), stdout);
			return 0;
		}
	fprintf(stderr, "usage: prompt_keys [--without-tests] PROMPT, one of:");
	for (const char *name : PROMPT_NAMES)
		fprintf(stderr, " %s", name);
	fprintf(stderr, "\n");
	return 2;
}
