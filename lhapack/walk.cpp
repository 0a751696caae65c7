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

/* Where the last component of path begins. */
static unsigned last_component(const char *path)
{
	unsigned i, start = 0;

	for (i = 0; path[i]; i++)
		if (path[i] == '\\' || path[i] == ':')
			start = i + 1;
	return start;
}

/* 1 when DOS takes name ("CON", "NUL.TXT") for a device, whatever its extension. */
static int names_device(const char *name)
{
	char base[DOS_NAME_SIZE];
	unsigned i;

	for (i = 0; name[i] && name[i] != '.' && i + 1 < sizeof(base); i++)
		base[i] = (char)to_upper(name[i]);
	base[i] = 0;
	return dos_device_name(base);
}

/* Record i of the store: its paragraph, whose offsets 0 to 15 hold it. */
static FarBlock record(u32 i)
{
	return far_advance(job.names[i >> NAME_BLOCK_SHIFT], (u16)(i & (NAME_BLOCK_RECORDS - 1)));
}

/* The name of record i as DOS spells it, "NAME.EXT", into out (DOS_NAME_SIZE bytes). */
static void record_name(u32 i, char *out)
{
	FarBlock r = record(i);
	unsigned k, n = 0;

	for (k = 0; k < 8 && far_get(r, (u16)(NAME_FCB + k)) != ' '; k++)
		out[n++] = (char)far_get(r, (u16)(NAME_FCB + k));
	if (far_get(r, NAME_FCB + 8) != ' ')
		out[n++] = '.';
	for (k = 8; k < 11 && far_get(r, (u16)(NAME_FCB + k)) != ' '; k++)
		out[n++] = (char)far_get(r, (u16)(NAME_FCB + k));
	out[n] = 0;
}

/* Two records compare by name as DOS spells them, so that "A.B" goes before "A-B". */
static int record_after(const SortRecords *, u32 a, u32 b)
{
	char x[DOS_NAME_SIZE], y[DOS_NAME_SIZE];

	record_name(a, x);
	record_name(b, y);
	return str_compare(x, y) > 0;
}

static void record_swap(const SortRecords *, u32 a, u32 b)
{
	FarBlock x = record(a), y = record(b);
	u16 i;

	for (i = 0; i < NAME_RECORD; i++) {
		u8 v = far_get(x, i);

		far_put(x, i, far_get(y, i));
		far_put(y, i, v);
	}
}

static u32 record_get(u32 i, u16 at, unsigned bytes)
{
	FarBlock r = record(i);
	u32 v = 0;

	while (bytes--)
		v = v << 8 | far_get(r, (u16)(at + bytes));
	return v;
}

/*
 * The entry DOS found becomes the store's next record, in a new block when
 * the last is full: 0, or a message's exit code.
 */
static int record_add(const DirEntry *e)
{
	const char *p = e->name;
	FarBlock r;
	unsigned i;
	u32 v = e->attribute & ATTR_DIRECTORY ? (u32)e->date << 16 | e->time : e->size;
	u16 largest;

	if (!(job.names_top & (NAME_BLOCK_RECORDS - 1)) &&
	    job.names_top >> NAME_BLOCK_SHIFT == job.name_blocks) {
		if (job.name_blocks == NAME_BLOCKS)
			return failed(EXIT_NO_MEMORY, "too many entries at once in ", job.path, 0);
		if (far_alloc(NAME_BLOCK_RECORDS, &job.names[job.name_blocks], &largest))
			return no_memory("the names of the directories", NAME_BLOCK_RECORDS,
					 largest);
		job.name_blocks++;
	}
	r = record(job.names_top++);
	for (i = 0; i < 8; i++)
		far_put(r, (u16)(NAME_FCB + i), *p && *p != '.' ? (u8)*p++ : ' ');
	if (*p == '.')
		p++;
	for (i = 8; i < 11; i++)
		far_put(r, (u16)(NAME_FCB + i), *p ? (u8)*p++ : ' ');
	far_put(r, NAME_ATTRIBUTE, e->attribute);
	for (i = 0; i < 4; i++, v >>= 8)
		far_put(r, (u16)(NAME_SIZE + i), (u8)v);
	return 0;
}

/*
 * The names in the directory at job.path that mask selects become a new
 * level of the walk. They are sorted, because DOS lists them as it finds
 * them, which differs from disk to disk. A directory listed whole must have
 * shown every name it holds: one that DOS could not hold is left out.
 */
static int list_directory(Level *level, const char *mask)
{
	static const SortRecords names = {record_after, record_swap};
	char pattern[PATH_SIZE];
	unsigned hidden;
	DirEntry e;
	int err, code;

	level->first = level->next = job.names_top;
	level->path_len = (u8)str_len(job.path);
	if (join(job.path, mask, pattern))
		return failed(EXIT_BAD_INPUT, "the path is too long: ", job.path, 0);
	err = dir_first(pattern, FIND_ALL, &job.search, &e);
	hidden = dir_names_hidden();
	for (; !err; err = dir_next(&job.search, &e)) {
		if (!str_compare(e.name, ".") || !str_compare(e.name, ".."))
			continue;
		if ((code = record_add(&e)))
			return code;
	}
	if (dos_error != ERROR_NO_MORE_FILES && dos_error != ERROR_FILE_NOT_FOUND)
		return failed(EXIT_BAD_INPUT, "cannot list ", pattern, dos_error);
	if (hidden && !str_compare(mask, "*.*")) {
		say("LHAPACK: not packed: ");
		say_number(hidden);
		say(hidden == 1 ? " name in " : " names in ");
		say(job.path[0] ? job.path : ".");
		say(hidden == 1 ? " that DOS cannot hold as it stands\n"
				: " that DOS cannot hold as they stand\n");
		job.left_out += hidden;
	}
	level->end = job.names_top;
	shell_sort(&names, level->first, level->end);
	return 0;
}

/* The entries of the walk's first level, and all that its directories hold, depth first. */
static int pack_tree(const char *mask)
{
	int depth = 0, code;

	if ((code = list_directory(&job.levels[0], mask)))
		return code;
	while (depth >= 0) {
		Level *level = &job.levels[depth];
		char name[DOS_NAME_SIZE], stored[PATH_SIZE];
		u32 at;
		u8 attribute;
		int flags;

		job.path[level->path_len] = 0;
		if (level->next == level->end) {
			job.names_top = level->first;
			depth--;
			continue;
		}
		at = level->next++;
		record_name(at, name);
		attribute = (u8)record_get(at, NAME_ATTRIBUTE, 1);
		if (join(job.path, name, job.path))
			return failed(EXIT_BAD_INPUT, "the path is too long: ", job.path, 0);
		stored_form(stored, &flags);
		/* DOS would open the device, never the file of that name. */
		if (names_device(name)) {
			left_out(job.path, "DOS takes the name for a device");
			continue;
		}
		if (!(attribute & ATTR_DIRECTORY)) {
			if (!is_self(stored, flags) &&
			    (code = pack_file(stored, record_get(at, NAME_SIZE, 4), attribute)))
				return code;
			continue;
		}
		if (depth + 1 == MAX_DEPTH)
			return failed(EXIT_BAD_INPUT, "the tree is too deep: ", job.path, 0);
		if ((code = pack_directory_entry(stored, (u16)record_get(at, NAME_SIZE, 2),
						 (u16)record_get(at, NAME_SIZE + 2, 2), attribute)))
			return code;
		if ((code = list_directory(&job.levels[++depth], "*.*")))
			return code;
	}
	return 0;
}

/*
 * A last component with * or ? selects the entries of its directory that
 * DOS's find first matches, each packed as if named alone.
 */
static int pack_matches(const char *arg, unsigned start)
{
	char mask[DOS_NAME_SIZE];
	unsigned cut = start;
	int code;

	if (str_len(job.path + start) >= sizeof(mask))
		return failed(EXIT_BAD_INPUT, "no such file or directory: ", arg, 0);
	str_copy(mask, job.path + start, sizeof(mask));
	/* "SUB\*.TXT" lists SUB, while "\*.TXT" and "C:\*.TXT" keep their root. */
	if (start > 1 && job.path[start - 1] == '\\' && job.path[start - 2] != ':')
		cut = start - 1;
	job.path[cut] = 0;
	if ((code = pack_tree(mask)))
		return code;
	if (job.levels[0].end == job.levels[0].first)
		return failed(EXIT_BAD_INPUT, "nothing matches ", arg, 0);
	return 0;
}

/* One path of the command line names a file, or a directory to pack with all it holds. */
int pack_path(const char *arg)
{
	char stored[PATH_SIZE], pattern[PATH_SIZE];
	unsigned n, start, i;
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
	start = last_component(job.path);
	for (i = start; job.path[i]; i++)
		if (job.path[i] == '*' || job.path[i] == '?')
			return pack_matches(arg, start);
	if (names_device(job.path + start))
		return failed(EXIT_BAD_INPUT, "DOS takes the name for a device: ", arg, 0);
	stored_form(stored, &flags);
	if (!dir_first(job.path, FIND_ALL, &job.search, &e)) {
		if (!(e.attribute & ATTR_DIRECTORY))
			return is_self(stored, flags) ? 0 : pack_file(stored, e.size, e.attribute);
		if (flags >= 0 &&
		    (code = pack_directory_entry(stored, e.time, e.date, e.attribute)))
			return code;
		return pack_tree("*.*");
	}
	/* ".", ".." and roots are no entries of their own: their contents show they are there. */
	if (join(job.path, "*.*", pattern) ||
	    (dir_first(pattern, FIND_ALL, &job.search, &e) && dos_error != ERROR_NO_MORE_FILES))
		return failed(EXIT_BAD_INPUT, "no such file or directory: ", arg, 0);
	return pack_tree("*.*");
}
