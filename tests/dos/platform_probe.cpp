/*
 * PROBE.COM, and platform_probe on the emulated PC: the platform services
 * called one after another, each result written to C:\RESULTS.TXT, so that
 * the differential test can hold the two backends to the same answers.
 */
#include "../../platform/platform.h"

static Stream *out;

static void note(const char *what, int result)
{
	stream_printf(out, "%s: %d\n", what, result);
}

static void note_text(const char *what, const char *text)
{
	stream_printf(out, "%s: [%s]\n", what, text ? text : "(none)");
}

static void write_file(const char *path, const char *text)
{
	Stream *s = stream_open(path, "w");

	note_text("create", path);
	if (s) {
		stream_puts(s, text);
		note("  closed", stream_close(s));
	}
}

static void read_back(const char *path)
{
	char line[6], word[4];
	Stream *s = stream_open(path, "r");
	int c;

	note_text("read", path);
	if (!s)
		return;
	while (stream_gets(line, sizeof(line), s))
		note_text("  line", line);
	note("  after the end", stream_getc(s));
	stream_close(s);
	s = stream_open(path, "r");
	while (stream_read_word(s, word, sizeof(word)) == 0)
		note_text("  word", word);
	stream_close(s);
	s = stream_open(path, "r");
	while ((c = stream_getc(s)) >= 0)
		stream_printf(out, "%c", c == '\n' ? '/' : c);
	stream_printf(out, "\n");
	stream_close(s);
}

/* What a directory search finds: the first entry, how many, and the error it ends with. */
static void find(const char *pattern, u8 attributes)
{
	DirSearch search;
	DirEntry e;
	int n = 0, r;

	stream_printf(out, "find %s, attributes %d\n", pattern, attributes);
	for (r = dir_first(pattern, attributes, &search, &e); !r; r = dir_next(&search, &e)) {
		if (!n) {
			note_text("  first", e.name);
			note("  a directory", (e.attribute & ATTR_DIRECTORY) != 0);
			/* A directory's size is DOS's 0, DOSBox's the host folder's. */
			if (!(e.attribute & ATTR_DIRECTORY))
				note("  size", (int)e.size);
		}
		n++;
	}
	note("  found", n);
	note("  error", dos_error);
}

/* A search inside another: each keeps its place in its own record. */
static void find_nested(void)
{
	DirSearch outer, inner;
	DirEntry e, f;
	int n = 0, m = 0;

	if (!dir_first("\\MRV\\*.*", ATTR_DIRECTORY, &outer, &e))
		do {
			n++;
			if (!dir_first("\\MRV\\RENDER\\*.*", 0, &inner, &f))
				do
					m++;
				while (!dir_next(&inner, &f));
		} while (!dir_next(&outer, &e));
	note("nested: outer found", n);
	note("  inner found in all", m);
}

/*
 * The tree the test lays out beside the probe: under each level's folder
 * of eight letters (A..K, nine characters a level with its backslash) lie
 * the same letter once to seven times as folders, so that a directory of
 * any length from the root up to 99 is there to be looked up.
 */
enum { LEVELS = 11, LONGEST = 9 * LEVELS, RELATIVE_FROM = 4 };

/* The path from the root, len (2 to LONGEST) long, its last component of letter last or the level's. */
static void deep_path(char *path, unsigned len, char last)
{
	unsigned levels = (len - 2) / 9, n = len - 9 * levels - 1, at = 0, i;

	for (i = 0; i < levels; i++) {
		path[at++] = '\\';
		for (unsigned j = 0; j < 8; j++)
			path[at++] = (char)('A' + i);
	}
	path[at++] = '\\';
	for (i = 0; i < n; i++)
		path[at++] = last ? last : (char)('A' + levels);
	path[at] = 0;
}

enum LimitCall { LIMIT_MAKE_DIR, LIMIT_CHANGE_DIR, LIMIT_CREATE, LIMIT_FIND };

/* One call on path: 0, or the DOS error (-1 for a failure without one). */
static int limit_call(LimitCall call, const char *path)
{
	DirSearch search;
	DirEntry e;
	int handle, r = 0;

	dos_error = 0;
	switch (call) {
	case LIMIT_MAKE_DIR:
		r = make_dir(path);
		break;
	case LIMIT_CHANGE_DIR:
		r = change_dir(path);
		change_dir("C:\\");
		break;
	case LIMIT_CREATE:
		r = file_create(path, &handle);
		if (!r)
			file_close(handle);
		break;
	case LIMIT_FIND:
		r = dir_first(path, ATTR_DIRECTORY, &search, &e);
		break;
	}
	return r ? (dos_error ? dos_error : -1) : 0;
}

/*
 * The call on paths of every length from the root, as ranges of lengths
 * with one answer: from the root with the drive ("C:\A..."), or from the
 * current directory RELATIVE_FROM levels down ("C:" and the rest).
 * Directories are made and files created with a letter of their own.
 */
static void limits(const char *what, LimitCall call, char last, bool relative)
{
	char path[LONGEST + 4], given[LONGEST + 4];
	unsigned from = relative ? 9 * RELATIVE_FROM + 2 : 2, start = from, len;
	int answer = 0;

	stream_printf(out, "%s, %s:", what, relative ? "relative" : "full");
	for (len = from; len <= LONGEST + 1; len++) {
		int r = answer;

		/* A length one past a level's would end in a backslash: that level's answer stands. */
		if (len <= LONGEST && len % 9 != 1) {
			deep_path(path, len, last);
			if (relative) {
				str_copy(given, path, sizeof(given));
				given[9 * RELATIVE_FROM] = 0;
				change_dir(given);
				format(given, sizeof(given), "C:%s", path + 9 * RELATIVE_FROM + 1);
			} else {
				format(given, sizeof(given), "C:%s", path);
			}
			r = limit_call(call, given);
			if (relative && call != LIMIT_CHANGE_DIR)
				change_dir("C:\\");
		}
		if (len > from && (r != answer || len > LONGEST)) {
			stream_printf(out, " %d-%d: %d", start, len - 1, answer);
			start = len;
		}
		answer = r;
	}
	stream_printf(out, "\n");
}

/* Single paths at the edges: a long path that ".." makes short, a long name DOS cuts. */
static void edges(void)
{
	static const struct {
		const char *cwd, *path;
	} cases[] = {
		/* ".." counts as written, and so does a name DOS cuts to eight letters. */
		{"\\", "C:\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAAAAAAA\\..\\A"
		       "AAAAAAA\\..\\AAAAAAAA"},
		{"\\", "\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAAAAAAA\\..\\AAA"
		       "AAAAA\\..\\AAAAAA"},
		{"\\",
		 "C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
		/* From a current directory of 72: joined, then resolved. */
		{"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH",
		 "..\\..\\G"},
		{"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH",
		 "..\\G"},
		{"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH",
		 "IIIIIIII\\..\\I"},
		{"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH",
		 "I\\..\\II"},
	};
	char path[LONGEST + 4];
	unsigned i;

	/* Without the drive, 79 and 80 from the root. */
	for (i = 79; i <= 80; i++) {
		deep_path(path, i, 0);
		stream_printf(out, "edge %d without the drive: change_dir %d find %d\n", i,
			      limit_call(LIMIT_CHANGE_DIR, path), limit_call(LIMIT_FIND, path));
	}
	for (i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		change_dir(cases[i].cwd);
		stream_printf(out, "edge %d: change_dir %d", i,
			      limit_call(LIMIT_CHANGE_DIR, cases[i].path));
		change_dir(cases[i].cwd);
		stream_printf(out, " find %d\n", limit_call(LIMIT_FIND, cases[i].path));
	}
	change_dir("\\");
}

/*
 * Device names, bare or with an extension, in any folder, and as a folder
 * on the way. COM3, COM4, LPT2, LPT3 and CLOCK$ are MS-DOS's but not
 * DOSBox's devices: they are held to MS-DOS in the machine's own tests.
 */
static void device_names(void)
{
	static const char *const names[] = {
		"C:\\CON", "\\MRV\\CON.TXT", "NUL",	      "\\MRV\\PRN.LZH",
		"AUX.DAT", "\\MRV\\COM1",    "COM2.X",	      "\\LPT1",
		"con.lzh", "\\CON\\X.TXT",   "\\MRV\\NUL\\A",
	};
	unsigned i;

	for (i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
		stream_printf(out, "device %s:", names[i]);
		stream_printf(out, " create %d", limit_call(LIMIT_CREATE, names[i]));
		stream_printf(out, " change_dir %d\n", limit_call(LIMIT_CHANGE_DIR, names[i]));
		find(names[i], ATTR_DIRECTORY);
	}
}

int program_main(void)
{
	static const char *const one[] = {"1", 0};
	static const char *const lha[] = {"X", "A:\\ANIM.LZH", "C:\\MRV\\ANIMATOR", 0};
	static const char *const none[] = {0};
	char long_arg[130];
	const char *const too_long[] = {long_arg, 0};
	unsigned i;

	out = stream_open("C:\\RESULTS.TXT", "w");
	if (!out)
		return 1;
	note("current drive", current_drive());

	note("make_dir \\MRV", make_dir("\\MRV"));
	note("make_dir \\MRV again", make_dir("\\MRV"));
	note("  error", dos_error);
	note("make_dir \\NO\\SUCH", make_dir("\\NO\\SUCH"));
	note("  error", dos_error);
	note("make_dir mrv\\render", make_dir("mrv\\render"));
	note("make_dir C:\\MRV\\GIF", make_dir("C:\\MRV\\GIF"));
	note("make_dir \\MRV\\GIF\\TEXTURES", make_dir("\\MRV\\GIF\\TEXTURES"));
	/* At the root ".." stays there, in a full path and in a relative one. */
	note("make_dir C:\\..\\X", make_dir("C:\\..\\X"));
	note("change_dir \\..\\..\\mrv", change_dir("\\..\\..\\mrv"));
	write_file("..\\..\\..\\UP.TXT", "up\n");
	note("change_dir \\nowhere", change_dir("\\nowhere"));
	note("  error", dos_error);
	note("change_dir \\mrv\\render", change_dir("\\mrv\\render"));

	/* Relative to the current directory; names as DOS makes them. */
	write_file("config2.mrv", "one\ntwo\n");
	write_file("longfilename.text", "x");
	write_file("\\MRV\\WORDS.TXT", "  alpha beta\tgamma-delta\n\nz\x1a"
				       "after");
	write_file("\\NO\\SUCH\\FILE.TXT", "lost");
	read_back("config2.mrv");
	read_back("C:\\MRV\\WORDS.TXT");
	read_back("MISSING.TXT");
	write_file("config2.mrv", "replaced\n");
	read_back("CONFIG2.MRV");

	note("change_dir \\", change_dir("\\"));
	select_drive(17); /* Q:, no drive: C: stays */
	note("current drive after Q:", current_drive());
	select_drive(1);
	note("current drive after A:", current_drive());
	note("morvtest 1 from A:", run_and_wait("morvtest.exe", one));
	select_drive(3);
	note("LHA X ...", run_and_wait("A:\\LHA.EXE", lha));
	note("\\BIN\\BOTH: .COM first", run_and_wait("\\BIN\\BOTH", none));
	note("\\BIN\\BOTH.EXE", run_and_wait("\\BIN\\BOTH.EXE", none));
	note("missing program", run_and_wait("\\BIN\\NONE", none));
	note("  error", dos_error);
	note("missing directory", run_and_wait("\\NODIR\\X.EXE", none));
	note("  error", dos_error);
	for (i = 0; i < 127; i++)
		long_arg[i] = 'a';
	long_arg[i] = 0;
	note("tail of 127", run_and_wait("\\BIN\\BOTH.COM", too_long));
	note("  error", dos_error);
	long_arg[126] = 0;
	note("tail of 126", run_and_wait("\\BIN\\BOTH.COM", too_long));

	find("C:\\MRV\\WORDS.TXT", 0);
	find("\\MRV\\*.*", ATTR_DIRECTORY);
	find("\\MRV\\*.*", 0);
	find("mrv\\render\\*.MRV", 0);
	find("\\MRV\\NONE.*", 0);
	find("\\NOWHERE\\*.*", 0);
	find("\\MRV", ATTR_DIRECTORY);
	find("\\MRV", 0);
	find("\\MRV\\GIF\\TEXTURES\\*.*", ATTR_DIRECTORY);
	find_nested();
	{
		int handle;
		u16 time, date;

		if (!file_open("\\MRV\\WORDS.TXT", &handle)) {
			note("file_get_time", file_get_time(handle, &time, &date));
			note("  a date after 1980", date > 0x21);
			file_close(handle);
		}
	}
	/*
	 * DOS's limits, where the test laid out the deep tree: DOSBox 0.74
	 * (DOSBox-X's backend fails on a tree that deep).
	 */
	if (!change_dir("\\AAAAAAAA")) {
		change_dir("\\");
		for (i = 0; i < 2; i++) {
			limits("make_dir", LIMIT_MAKE_DIR, i ? 'N' : 'M', i);
			limits("change_dir", LIMIT_CHANGE_DIR, 0, i);
			limits("create", LIMIT_CREATE, i ? 'Y' : 'Z', i);
			limits("find", LIMIT_FIND, 0, i);
		}
		edges();
		device_names();
	}
	stream_close(out);
	return 0;
}
