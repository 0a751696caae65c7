/* LHAPACK.EXE: packs files and directory trees into an LZH archive, for a vendor's set. */
#include "header.h"
#include "../lzh/lzh.h"
#include "../lha/names.h"
#include "../pack/pack.h"
#include "../platform/platform.h"

enum { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_BAD_INPUT = 2, EXIT_NOT_WRITTEN = 3, EXIT_NO_MEMORY = 4 };
enum { WORDS = 64 };
static_assert((int)PATH_SIZE >= (int)LHA_PATH_SIZE, "a stored path fits a DOS path");
/*
 * Positive, so that the packing core hands them back unchanged. STORE_IT:
 * the packed data would take more room than the file stored.
 */
enum { WRITE_FAILED = 1, STORE_IT = 2 };

/* The I/O buffer: the packed data on its way to the archive, and the stored files' copies. */
enum { BUFFER_SIZE = 16384, BUFFER_PARAGRAPHS = BUFFER_SIZE / 16 };
/*
 * The entries of the directories being walked, each directory's sorted by
 * name, in records of NAME_RECORD bytes (the name and its NUL, then what
 * DOS found) that fill 64 KB: the entries of all the directories open at
 * once must fit.
 */
enum {
	NAME_ATTRIBUTE = 13,
	NAME_TIME = 14,
	NAME_DATE = 16,
	NAME_SIZE = 18,
	NAME_RECORD = 24,
	NAMES_PARAGRAPHS = 4096,
	NAME_RECORDS = 65536 / NAME_RECORD,
};
/* Where the archive's data may go while no file is being packed. */
static const u32 NO_LIMIT = 0xffffffffu;
/* DOS paths are at most 64 characters: a deeper tree cannot be reached. */
enum { MAX_DEPTH = 32 };

static const char usage[] =
	"usage: LHAPACK [/M0|/M5|/M6|/M7] [/H0|/H1|/H2] [/B] archive[.LZH] path...\n"
	"  Packs each file, and each directory with all it holds, under its DOS name.\n"
	"  /M method: 0 stored, 5 -lh5- (default), 6 -lh6-, 7 -lh7-; files that do not\n"
	"  shrink are stored. /H header level (default 1). /B best: smaller, slower.\n"
	"  Exit: 0 packed, 1 usage, 2 a path missing or unreadable, 3 the archive not\n"
	"  written (it is deleted), 4 not enough memory.\n";

struct Archive {
	PackWriter writer; /* first: the core hands back its address */
	int handle;
	u32 pos;   /* where the next flush writes */
	u16 fill;  /* bytes waiting in the buffer */
	u32 limit; /* the data may not reach past this position */
	int error; /* a DOS error, ERROR_DISK_FULL for a short write, once one failed */
};

struct Source {
	PackReader reader; /* first, as in Archive */
	int handle;
	int error; /* the DOS error of a failed read, else 0 */
};

/* A directory being walked: its names' records, the next one, its path's length. */
struct Level {
	u16 first, next, end;
	u8 path_len;
};

struct Job {
	u8 method; /* 0 stored, else the digit of -lhN- */
	u8 level;  /* header level */
	u8 best;
	const char *name;     /* the archive as named */
	char self[PATH_SIZE]; /* its stored form, never packed into itself */
	int self_flags;
	Archive archive;
	FarBlock buffer, names;
	u16 names_top;
	PackWork work;
	u8 have_work;
	unsigned files, dirs;
	u32 original, packed;
	char path[PATH_SIZE]; /* the entry being packed, as DOS opens it */
	Level levels[MAX_DEPTH];
	DirSearch search;
};

static Job job;

static void say(const char *text)
{
	write_stdout(text);
}

static void say_number(u32 v)
{
	char digits[11], out[12];
	unsigned n = 0, i = 0;

	do {
		digits[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (n)
		out[i++] = digits[--n];
	out[i] = 0;
	say(out);
}

/* The message of a failure, "LHAPACK: what detail: why", and the exit code to end with. */
static int failed(int code, const char *what, const char *detail, int err)
{
	say("LHAPACK: ");
	say(what);
	if (detail)
		say(detail);
	if (err) {
		say(": ");
		say(dos_error_text(err));
	}
	say("\n");
	return code;
}

static int flush(Archive *a)
{
	unsigned done;

	if (a->error || !a->fill)
		return a->error ? WRITE_FAILED : 0;
	if (file_write_far(a->handle, job.buffer, 0, a->fill, &done))
		a->error = dos_error;
	else if (done != a->fill)
		a->error = ERROR_DISK_FULL;
	a->pos += a->fill;
	a->fill = 0;
	return a->error ? WRITE_FAILED : 0;
}

static int archive_write(PackWriter *writer, const u8 *data, u16 count)
{
	Archive *a = (Archive *)writer;

	if (a->pos + a->fill + count > a->limit)
		return STORE_IT;
	while (count--) {
		far_put(job.buffer, a->fill++, *data++);
		if (a->fill == BUFFER_SIZE && flush(a))
			return WRITE_FAILED;
	}
	return a->error ? WRITE_FAILED : 0;
}

/* The archive's next bytes go at pos: what waits in the buffer is written first. */
static int archive_seek(Archive *a, u32 pos)
{
	if (flush(a))
		return WRITE_FAILED;
	if (file_seek(a->handle, pos)) {
		a->error = dos_error;
		return WRITE_FAILED;
	}
	a->pos = pos;
	return 0;
}

static u16 source_read(PackReader *reader, FarBlock block, u16 offset, u16 count)
{
	Source *s = (Source *)reader;
	unsigned done;

	if (s->error)
		return 0;
	if (file_read_far(s->handle, block, offset, count, &done)) {
		s->error = dos_error;
		return 0;
	}
	return (u16)done;
}

/* The file stored as it is, from its start: its bytes and CRC into h. */
static void store(Source *s, Archive *a, EntryHeader *h)
{
	unsigned done;

	h->original = h->crc = 0;
	if (file_seek(s->handle, 0)) {
		s->error = dos_error;
		return;
	}
	while (!a->error && (done = source_read(&s->reader, job.buffer, 0, BUFFER_SIZE)) != 0) {
		h->crc = crc16_far(h->crc, job.buffer, 0, (u16)done);
		h->original += done;
		a->fill = (u16)done;
		flush(a);
	}
	h->packed = h->original;
}

static void say_entry(const EntryHeader *h)
{
	unsigned n = str_len(h->path);

	say("  ");
	say(h->path);
	if (h->directory)
		say("\\");
	while (n++ < 40)
		say(" ");
	say(h->directory ? "" : h->method);
	say("\n");
}

/* The header of h where the archive's next bytes go; where that is in *at, to write it again. */
static int put_header(const EntryHeader *h, u32 *at, unsigned *length)
{
	u8 bytes[HEADER_MAX];

	*at = job.archive.pos + job.archive.fill;
	*length = header_write(h, bytes);
	archive_write(&job.archive.writer, bytes, (u16)*length);
	return flush(&job.archive);
}

static void init_header(EntryHeader *h, const char *stored, u16 time, u16 date)
{
	h->directory = 0;
	h->level = job.level;
	h->time = time;
	h->date = date;
	h->crc = 0;
	h->packed = h->original = 0;
	str_copy(h->method, "-lh0-", sizeof(h->method));
	str_copy(h->path, stored, sizeof(h->path));
}

static int pack_directory_entry(const char *stored, u16 time, u16 date)
{
	EntryHeader h;
	u32 at;
	unsigned n;

	init_header(&h, stored, time, date);
	h.directory = 1;
	str_copy(h.method, "-lhd-", sizeof(h.method));
	if (put_header(&h, &at, &n))
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	say_entry(&h);
	job.dirs++;
	return 0;
}

/* One file: packed by the method while that makes it smaller, else stored. */
static int pack_file(const char *stored, u32 size)
{
	EntryHeader h;
	PackResult result;
	Source src;
	u16 time, date;
	u32 at, end;
	unsigned n;
	int r = PACK_GREW;

	if (file_open(job.path, &src.handle))
		return failed(EXIT_BAD_INPUT, "cannot open ", job.path, dos_error);
	src.reader.read = source_read;
	src.error = 0;
	if (file_get_time(src.handle, &time, &date))
		time = date = 0;
	init_header(&h, stored, time, date);
	if (job.method && size)
		h.method[3] = (char)('0' + job.method);
	if (put_header(&h, &at, &n)) {
		file_close(src.handle);
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	}
	/* Packed data never takes more room than the file stored would. */
	job.archive.limit = at + n + size;
	if (job.method && size)
		r = pack_data(&job.work, job.method, &src.reader, &job.archive.writer, size,
			      &result);
	job.archive.limit = NO_LIMIT;
	if (r == PACK_OK) {
		h.packed = result.packed;
		h.original = result.original;
		h.crc = result.crc;
	} else if ((r == PACK_GREW || r == STORE_IT) && !src.error) {
		/* What the method wrote is dropped: the stored bytes take at least as much room. */
		job.archive.fill = 0;
		str_copy(h.method, "-lh0-", sizeof(h.method));
		if (!archive_seek(&job.archive, at + n))
			store(&src, &job.archive, &h);
	}
	file_close(src.handle);
	if (src.error)
		return failed(EXIT_BAD_INPUT, "cannot read ", job.path, src.error);
	/* Written again in its place, now that the data is known. */
	end = job.archive.pos + job.archive.fill;
	if (archive_seek(&job.archive, at) || put_header(&h, &at, &n) ||
	    archive_seek(&job.archive, end))
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	say_entry(&h);
	job.files++;
	job.original += h.original;
	job.packed += h.packed;
	return 0;
}

/* path and name joined in out, as DOS reads them: 0, or -1 when it would not fit. */
static int join(const char *path, const char *name, char *out)
{
	unsigned n = str_len(path);

	if (n + 1 + str_len(name) >= PATH_SIZE)
		return -1;
	str_copy(out, path, PATH_SIZE);
	if (n && path[n - 1] != '\\' && path[n - 1] != ':')
		str_append(out, "\\", PATH_SIZE);
	str_append(out, name, PATH_SIZE);
	return 0;
}

/* The stored form of the entry at job.path: -1 when nothing is left of it (".", a root). */
static int stored_form(char *stored, int *flags)
{
	*flags = safe_path(job.path, 0, stored, PATH_SIZE);
	return *flags < 0 ? -1 : 0;
}

static int is_self(const char *stored, int flags)
{
	return flags == job.self_flags && !str_compare(stored, job.self);
}

static u16 record(u16 i)
{
	return (u16)(i * NAME_RECORD);
}

/* Records a and b compared by name, a byte at a time out of the far block. */
static int record_compare(u16 a, u16 b)
{
	u16 i;

	for (i = 0; i < NAME_ATTRIBUTE; i++) {
		u8 x = far_get(job.names, (u16)(record(a) + i)),
		   y = far_get(job.names, (u16)(record(b) + i));

		if (x != y)
			return x < y ? -1 : 1;
		if (!x)
			break;
	}
	return 0;
}

static void record_put(unsigned at, u32 v, unsigned bytes)
{
	while (bytes--) {
		far_put(job.names, (u16)at++, (u8)v);
		v >>= 8;
	}
}

static u32 record_get(unsigned at, unsigned bytes)
{
	u32 v = 0;

	while (bytes--)
		v = v << 8 | far_get(job.names, (u16)(at + bytes));
	return v;
}

static void record_swap(u16 a, u16 b)
{
	u16 i;

	for (i = 0; i < NAME_RECORD; i++) {
		u8 x = far_get(job.names, (u16)(record(a) + i));

		far_put(job.names, (u16)(record(a) + i), far_get(job.names, (u16)(record(b) + i)));
		far_put(job.names, (u16)(record(b) + i), x);
	}
}

/*
 * The records from first to end in name order (Shell's sort, gaps 3k + 1):
 * DOS lists them as it finds them, which differs from disk to disk.
 */
static void sort_records(u16 first, u16 end)
{
	u16 gap = 1, i, j;

	while (gap < (end - first) / 3)
		gap = (u16)(gap * 3 + 1);
	for (; gap; gap /= 3)
		for (i = (u16)(first + gap); i < end; i++)
			for (j = i; j >= first + gap && record_compare((u16)(j - gap), j) > 0;
			     j -= gap)
				record_swap((u16)(j - gap), j);
}

/* The names in the directory at job.path, as a new level of the walk. */
static int list_directory(Level *level)
{
	char pattern[PATH_SIZE];
	DirEntry e;
	unsigned i;
	int err;

	level->first = level->next = job.names_top;
	level->path_len = (u8)str_len(job.path);
	if (join(job.path, "*.*", pattern))
		return failed(EXIT_BAD_INPUT, "the path is too long: ", job.path, 0);
	err = dir_first(pattern, ATTR_DIRECTORY, &job.search, &e);
	for (; !err; err = dir_next(&job.search, &e)) {
		u16 at = record(job.names_top);

		if (!str_compare(e.name, ".") || !str_compare(e.name, ".."))
			continue;
		if (job.names_top == NAME_RECORDS)
			return failed(EXIT_BAD_INPUT, "too many names in the directories of ",
				      job.path, 0);
		for (i = 0; i < NAME_ATTRIBUTE; i++)
			far_put(job.names, (u16)(at + i), i < sizeof(e.name) ? (u8)e.name[i] : 0);
		far_put(job.names, (u16)(at + NAME_ATTRIBUTE), e.attribute);
		record_put(at + NAME_TIME, e.time, 2);
		record_put(at + NAME_DATE, e.date, 2);
		record_put(at + NAME_SIZE, e.size, 4);
		job.names_top++;
	}
	if (dos_error != ERROR_NO_MORE_FILES && dos_error != ERROR_FILE_NOT_FOUND)
		return failed(EXIT_BAD_INPUT, "cannot list ", job.path, dos_error);
	level->end = job.names_top;
	sort_records(level->first, level->end);
	return 0;
}

/* Everything the directory at job.path holds, depth first, each directory's names in order. */
static int pack_tree(void)
{
	int depth = 0, code;

	if ((code = list_directory(&job.levels[0])))
		return code;
	while (depth >= 0) {
		Level *level = &job.levels[depth];
		char name[13], stored[PATH_SIZE];
		u8 attribute;
		u16 at, i;
		int flags;

		job.path[level->path_len] = 0;
		if (level->next == level->end) {
			job.names_top = level->first;
			depth--;
			continue;
		}
		at = record(level->next++);
		for (i = 0; i < sizeof(name); i++)
			name[i] = (char)far_get(job.names, (u16)(at + i));
		name[sizeof(name) - 1] = 0;
		attribute = far_get(job.names, (u16)(at + NAME_ATTRIBUTE));
		if (join(job.path, name, job.path))
			return failed(EXIT_BAD_INPUT, "the path is too long: ", job.path, 0);
		stored_form(stored, &flags);
		if (!(attribute & ATTR_DIRECTORY)) {
			if (!is_self(stored, flags) &&
			    (code = pack_file(stored, record_get(at + NAME_SIZE, 4))))
				return code;
			continue;
		}
		if (depth + 1 == MAX_DEPTH)
			return failed(EXIT_BAD_INPUT, "the tree is too deep: ", job.path, 0);
		if ((code = pack_directory_entry(stored, (u16)record_get(at + NAME_TIME, 2),
						 (u16)record_get(at + NAME_DATE, 2))))
			return code;
		if ((code = list_directory(&job.levels[++depth])))
			return code;
	}
	return 0;
}

/* One PATH of the command line: a file, or a directory with all it holds. */
static int pack_path(const char *arg)
{
	char stored[PATH_SIZE], pattern[PATH_SIZE];
	unsigned n;
	DirEntry e;
	int flags, code;

	if (str_len(arg) >= sizeof(job.path) - 1)
		return failed(EXIT_BAD_INPUT, "the path is too long: ", arg, 0);
	str_copy(job.path, arg, sizeof(job.path));
	for (n = 0; job.path[n]; n++)
		if (job.path[n] == '/')
			job.path[n] = '\\';
	/* "SUB\" is the directory SUB; "\" and "C:\" stay roots. */
	while (n > 1 && job.path[n - 1] == '\\' && job.path[n - 2] != ':')
		job.path[--n] = 0;
	stored_form(stored, &flags);
	if (!dir_first(job.path, ATTR_DIRECTORY, &job.search, &e)) {
		if (!(e.attribute & ATTR_DIRECTORY))
			return is_self(stored, flags) ? 0 : pack_file(stored, e.size);
		if (flags >= 0 && (code = pack_directory_entry(stored, e.time, e.date)))
			return code;
		return pack_tree();
	}
	/* ".", ".." and roots are no entries of their own: their contents show they are there. */
	if (join(job.path, "*.*", pattern) ||
	    (dir_first(pattern, ATTR_DIRECTORY, &job.search, &e) &&
	     dos_error != ERROR_NO_MORE_FILES))
		return failed(EXIT_BAD_INPUT, "no such file or directory: ", arg, 0);
	return pack_tree();
}

static int take_memory(FarBlock *block, u16 paragraphs)
{
	u16 largest;

	if (!far_alloc(paragraphs, block, &largest))
		return 0;
	say("LHAPACK: not enough memory: DOS has ");
	say_number(largest / 64);
	say(" KB free\n");
	return EXIT_NO_MEMORY;
}

/* A switch of the command line into job: 0, or -1 for one LHAPACK does not know. */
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

/* The archive as named, or with .LZH when the name has no extension. */
static void archive_name(const char *name, char *out)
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

static int pack_all(char **paths, unsigned n)
{
	unsigned i;
	int code = 0;
	u8 end = 0;

	for (i = 0; i < n && !code; i++)
		code = pack_path(paths[i]);
	if (code)
		return code;
	archive_write(&job.archive.writer, &end, 1);
	if (flush(&job.archive))
		return failed(EXIT_NOT_WRITTEN, "cannot write ", job.name, job.archive.error);
	return 0;
}

int program_main(void)
{
	static char tail[COMMAND_TAIL_SIZE], name[PATH_SIZE];
	char *words[WORDS];
	unsigned n, first;
	int code;

	n = command_words(tail, words, WORDS);
	job.method = 5;
	job.level = 1;
	for (first = 0; first < n && words[first][0] == '/'; first++)
		if (take_switch(words[first]))
			break;
	if (n - first < 2 || (first < n && words[first][0] == '/')) {
		say(usage);
		return EXIT_USAGE;
	}
	archive_name(words[first], name);
	job.name = name;
	str_copy(job.path, name, sizeof(job.path));
	stored_form(job.self, &job.self_flags);
	if ((code = take_memory(&job.buffer, BUFFER_PARAGRAPHS)))
		return code;
	if ((code = take_memory(&job.names, NAMES_PARAGRAPHS)))
		return code;
	if (job.method) {
		if (pack_work_alloc(&job.work, job.best ? PACK_BEST : PACK_DEFAULT)) {
			say("LHAPACK: not enough memory for the method\n");
			return EXIT_NO_MEMORY;
		}
		job.have_work = 1;
	}
	job.archive.writer.write = archive_write;
	job.archive.limit = NO_LIMIT;
	if (file_create(name, &job.archive.handle))
		return failed(EXIT_NOT_WRITTEN, "cannot create ", name, dos_error);
	code = pack_all(words + first + 1, n - first - 1);
	if (file_close(job.archive.handle) && !code)
		code = failed(EXIT_NOT_WRITTEN, "cannot write ", name, dos_error);
	/* Never left behind cut short, as if it were whole. */
	if (code) {
		file_delete(name);
		say("LHAPACK: ");
		say(name);
		say(" deleted\n");
		return code;
	}
	if (job.have_work)
		pack_work_free(&job.work);
	say_number(job.files);
	say(job.files == 1 ? " file, " : " files, ");
	say_number(job.dirs);
	say(job.dirs == 1 ? " directory: " : " directories: ");
	say_number(job.original);
	say(" bytes packed into ");
	say_number(job.archive.pos);
	say("\n");
	return EXIT_OK;
}
