/* LHAPACK's walk of its paths: each directory's names in a far store, sorted, depth first. */
#include "lhapack.h"
#include "../lha/names.h"
#include "../platform/sort.h"

/* path and name are joined in out as DOS reads them; -1 says that they would not fit. */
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

/* The entry at job.path gets its stored form; -1 says that nothing is left of it (".", a root). */
int stored_form(char *stored, int *flags)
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

/* Two records compare by name, a byte at a time out of the far block. */
static int record_after(const SortRecords *, u16 a, u16 b)
{
	u16 i;

	for (i = 0; i < NAME_ATTRIBUTE; i++) {
		u8 x = far_get(job.names, (u16)(record(a) + i)),
		   y = far_get(job.names, (u16)(record(b) + i));

		if (x != y)
			return x > y;
		if (!x)
			break;
	}
	return 0;
}

static void record_swap(const SortRecords *, u16 a, u16 b)
{
	u16 i;

	for (i = 0; i < NAME_RECORD; i++) {
		u8 x = far_get(job.names, (u16)(record(a) + i));

		far_put(job.names, (u16)(record(a) + i), far_get(job.names, (u16)(record(b) + i)));
		far_put(job.names, (u16)(record(b) + i), x);
	}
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

/*
 * The names in the directory at job.path become a new level of the walk.
 * They are sorted, because DOS lists them as it finds them, which differs
 * from disk to disk.
 */
static int list_directory(Level *level)
{
	static const SortRecords names = {record_after, record_swap};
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
	shell_sort(&names, level->first, level->end);
	return 0;
}

/* The walk packs everything the directory at job.path holds, depth first. */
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

/* One path of the command line names a file, or a directory to pack with all it holds. */
int pack_path(const char *arg)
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
	/* "SUB\" is the directory SUB, while "\" and "C:\" stay roots. */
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
