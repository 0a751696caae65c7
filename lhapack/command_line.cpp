/* LHAPACK's command line: the switches, the usage, and the archive's name with its extension. */
#include "lhapack.h"

static const char usage[] =
	"usage: LHAPACK [/M0|/M5|/M6|/M7] [/H0|/H1|/H2] [/B] archive[.LZH] path...\n"
	"  Packs each file, and each directory with all it holds, under its DOS name;\n"
	"  * and ? in a path's last component select what DOS's find first matches.\n"
	"  /M method: 0 stored, 5 -lh5- (default), 6 -lh6-, 7 -lh7-; files that do not\n"
	"  shrink are stored. /H header level (default 1). /B best: smaller, slower.\n"
	"  Exit: 0 packed, 1 usage, 2 a path missing or unreadable or an entry left\n"
	"  out, 3 the archive not written (it is deleted), 4 not enough memory.\n";

/* A switch of the command line goes into job; -1 says that LHAPACK does not know it. */
static int take_switch(const char *w)
{
	char c = (char)to_upper(w[1]);

	if (c == 'B' && !w[2]) {
		job.best = 1;
		return 0;
	}
	if (!w[2] || w[3])
		return -1;
	if (c == 'M' && (w[2] == '0' || (w[2] >= '5' && w[2] <= '7'))) {
		job.method = (u8)(w[2] - '0');
		return 0;
	}
	if (c == 'H' && w[2] >= '0' && w[2] <= '2') {
		job.level = (u8)(w[2] - '0');
		return 0;
	}
	return -1;
}

/*
 * The switches go into job, and *first tells where the archive's name
 * stands. An unknown switch or too few words print the usage and give its
 * exit code; 0 means that the packing may start.
 */
int read_command_line(char **words, unsigned n, unsigned *first)
{
	unsigned i;

	job.method = 5;
	job.level = 1;
	for (i = 0; i < n && words[i][0] == '/'; i++)
		if (take_switch(words[i]))
			break;
	*first = i;
	if (n - i < 2 || (i < n && words[i][0] == '/')) {
		say(usage);
		return EXIT_USAGE;
	}
	return 0;
}

/* The archive keeps its name as given, and gets .LZH when the name has no extension. */
void archive_name(const char *name, char *out)
{
	const char *p;
	int dot = 0;

	for (p = name; *p; p++)
		if (*p == '.')
			dot = 1;
		else if (*p == '\\' || *p == '/' || *p == ':')
			dot = 0;
	str_copy(out, name, PATH_SIZE);
	if (!dot)
		str_append(out, ".LZH", PATH_SIZE);
}
