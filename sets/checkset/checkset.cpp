/* CHECKSET: reads a distribution set as the installer will, and reports what would go wrong. */
#include "../../install/context.h"
#include "../../install/manifest.h"
#include "../../lha/lha.h"
#include "../../lha/names.h"
#include "../../platform/dos_names.h"
#include "../../platform/platform.h"

/* The exit code says 0 sound, 1 warnings only, 2 problems, 3 not checked (the command line, memory). */
enum { EXIT_SOUND = 0, EXIT_WARNINGS = 1, EXIT_PROBLEMS = 2, EXIT_NOT_CHECKED = 3 };
enum { LINE_SIZE = 320 };
/* A disk's archive is read in pieces of this size when two programs are compared. */
enum { COMPARE_PIECE = 4096 };

static const char usage[] =
	"usage: CHECKSET [/K:kit-folder] set-folder\n"
	"  reads set-folder\\DISK1, DISK2, ... as the installer reads its disks;\n"
	"  /K: compares LHA.EXE and MORVTEST.EXE with the kit's own there\n"
	"  exit 0 sound, 1 warnings only, 2 problems, 3 not checked\n";

/* DOS reads these files at start-up from the boot drive's root. */
static const char *const boot_files[] = {"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS", "C:\\COMMAND.COM"};

struct Check {
	const char *set;
	const char *kit; /* 0: no comparison */
	unsigned problems, warnings;
	/* The report keeps where it stands, for the start of each line. */
	int disk;
	const ManifestEntry *entry;
	unsigned entry_number;
	FarBlock block; /* the archives' decoding, then two pieces compared */
	/*
	 * The longest installation directory under which DOS still makes every
	 * path unpacked so far, and the entry and path that hold it there.
	 */
	int room;
	int room_disk;
	unsigned room_number;
	ManifestEntry room_entry;
	char deepest[PATH_SIZE];
	int climbs; /* the entry's destination climbs out of the installation directory */
};

static void report(Check *c, int warning, const char *text, const char *detail)
{
	char line[LINE_SIZE];
	unsigned n;

	if (c->entry)
		n = format(line, sizeof(line), "disk %d, line %d, entry %d (%s): ", c->disk,
			   (int)c->entry->line, (int)c->entry_number, c->entry->word[0]);
	else
		n = format(line, sizeof(line), "disk %d: ", c->disk);
	format(line + n, sizeof(line) - n, "%s%s%s\n", warning ? "warning: " : "", text,
	       detail ? detail : "");
	write_stdout(line);
	if (warning)
		c->warnings++;
	else
		c->problems++;
}

static void disk_path(const Check *c, int disk, const char *name, char *out)
{
	format(out, PATH_SIZE, "%s\\DISK%d\\%s", c->set, disk, name);
}

static int file_exists(const char *path)
{
	int handle;

	if (file_open(path, &handle))
		return 0;
	file_close(handle);
	return 1;
}

/* The disk's copy of a program is compared with the kit's own: 1 when they hold the same bytes. */
static int same_file(Check *c, const char *a, const char *b)
{
	FarBlock second = far_advance(c->block, COMPARE_PIECE / 16);
	int ha, hb, same = 1;

	if (file_open(a, &ha))
		return 0;
	if (file_open(b, &hb)) {
		file_close(ha);
		return 0;
	}
	for (;;) {
		unsigned na = 0, nb = 0;

		if (file_read_far(ha, c->block, 0, COMPARE_PIECE, &na) ||
		    file_read_far(hb, second, 0, COMPARE_PIECE, &nb) || na != nb) {
			same = 0;
			break;
		}
		for (unsigned i = 0; i < na && same; i++)
			same = far_get(c->block, (u16)i) == far_get(second, (u16)i);
		if (!same || !na)
			break;
	}
	file_close(ha);
	file_close(hb);
	return same;
}

static void check_program(Check *c, int disk, const char *name)
{
	char path[PATH_SIZE], kit[PATH_SIZE];

	disk_path(c, disk, name, path);
	if (!c->kit || !file_exists(path))
		return;
	format(kit, sizeof(kit), "%s\\%s", c->kit, name);
	if (!same_file(c, path, kit))
		report(c, 1, name, " is not the kit's own: the installer runs it");
}

/*
 * The path gets its "." and ".." resolved in place, as DOS resolves them,
 * never above the root; 1 says that a ".." had to go above where it began.
 */
static int resolve(char *path, unsigned root)
{
	unsigned r = root, i = root, climbed = 0;

	while (path[i]) {
		unsigned end = i;

		while (path[end] && path[end] != '\\')
			end++;
		if (end == i || (end - i == 1 && path[i] == '.')) {
			/* an empty component or "." changes nothing */
		} else if (end - i == 2 && path[i] == '.' && path[i + 1] == '.') {
			if (r > root) {
				r--;
				while (r > root && path[r - 1] != '\\')
					r--;
			} else {
				climbed = 1;
			}
		} else {
			for (unsigned k = i; k < end; k++)
				path[r++] = path[k];
			if (path[end])
				path[r++] = '\\';
		}
		i = path[end] ? end + 1 : end;
	}
	if (r > root && path[r - 1] == '\\')
		r--;
	path[r] = 0;
	return climbed;
}

struct Test {
	LhaWriter writer; /* first: the core hands back its address */
	u16 crc;
};

static int test_write(LhaWriter *writer, FarBlock block, u16 offset, u16 count)
{
	Test *t = (Test *)writer;

	t->crc = crc16_far(t->crc, block, offset, count);
	return 0;
}

struct ArchiveFile {
	LhaReader reader; /* first, as in Test */
	int handle;
	int error;
};

static u16 archive_read(LhaReader *reader, FarBlock block, u16 offset, u16 count)
{
	ArchiveFile *a = (ArchiveFile *)reader;
	unsigned done;

	if (file_read_far(a->handle, block, offset, count, &done)) {
		a->error = 1;
		return 0;
	}
	return (u16)done;
}

/*
 * A path as it lands under C:\MRV (resolved, not climbing out) says how long
 * an installation directory may be in place of \MRV: DOS must still make the
 * path's directory, and open a file's whole path. The shortest such length
 * over the set is kept, with the entry and the path that give it.
 */
static void note_room(Check *c, const char *path, int directory)
{
	unsigned under = 2 + str_len(DEFAULT_TARGET_PATH), length = str_len(path), folder = under;
	int room;

	if (length < under)
		return;
	for (unsigned i = under; path[i]; i++)
		if (path[i] == '\\')
			folder = i;
	room = DOS_DIRECTORY_PATH - 2 - (int)((directory ? length : folder) - under);
	if (!directory && DOS_FILE_PATH - 2 - (int)(length - under) < room)
		room = DOS_FILE_PATH - 2 - (int)(length - under);
	if (room >= c->room)
		return;
	c->room = room;
	c->room_disk = c->disk;
	c->room_number = c->entry_number;
	c->room_entry.line = c->entry->line;
	str_copy(c->room_entry.word[0], c->entry->word[0], sizeof(c->room_entry.word[0]));
	str_copy(c->deepest, path + under, sizeof(c->deepest));
}

/* A stored name is checked where it lands under the default installation directory. */
static void check_landing(Check *c, const LhaHeader *h, const char *destination)
{
	char safe[PATH_SIZE], path[PATH_SIZE * 2];
	unsigned limit = h->flags & LHA_DIRECTORY ? DOS_DIRECTORY_PATH : DOS_FILE_PATH;
	unsigned directory = 0;

	if (safe_path(h->path, 0, safe, sizeof(safe)) < 0)
		return; /* nothing to unpack: LHA.EXE says so and goes on */
	format(path, sizeof(path), "%s\\%s", destination, safe);
	resolve(path, 3);
	/* A file's directory is made first, so it is held to a directory's length. */
	for (unsigned i = 0; path[i]; i++)
		if (path[i] == '\\')
			directory = i;
	if (!c->climbs)
		note_room(c, path, h->flags & LHA_DIRECTORY);
	if (str_len(path) > limit || directory > DOS_DIRECTORY_PATH) {
		report(c, 0, path, ": longer than DOS lets a path be");
		return;
	}
	for (unsigned i = 0; i < ARRAY_SIZE(boot_files); i++)
		if (!str_compare(path, boot_files[i]))
			report(c, 1, "the archive replaces the drive's boot file ", path);
}

/* Every entry of the archive is decoded and its CRC compared, as LHA T would. */
static void check_archive(Check *c, const char *archive, const char *destination)
{
	ArchiveFile file;
	LhaInput in;
	LhaHeader h;
	int r;

	if (file_open(archive, &file.handle)) {
		report(c, 0, "the archive is not on the disk", 0);
		return;
	}
	file.reader.read = archive_read;
	file.reader.skip = 0;
	file.error = 0;
	lha_input_init(&in, &file.reader, c->block);
	while ((r = lha_read_header(&in, &h)) == LHA_OK) {
		Test t;

		check_landing(c, &h, destination);
		if (h.flags & (LHA_DIRECTORY | LHA_SYMLINK))
			continue;
		t.writer.write = test_write;
		t.crc = 0;
		if (!lha_method_known(h.method))
			report(c, 0, "an unknown method in the archive: ", h.path);
		else if (lha_decode(&in, &h, &t.writer) != LHA_OK)
			report(c, 0, "damaged data in the archive: ", h.path);
		else if (t.crc != h.crc)
			report(c, 0, "a CRC error in the archive: ", h.path);
	}
	file_close(file.handle);
	if (file.error)
		report(c, 0, "the archive cannot be read", 0);
	else if (r != LHA_END)
		report(c, 0,
		       r == LHA_NOT_HEADER ? "the file is not an LHA archive"
					   : "the archive is damaged or cut short",
		       0);
}

static void check_words(Check *c, const ManifestEntry *e)
{
	static const char *const names[] = {"word 1", "word 2", "word 3"};
	char over[LINE_SIZE];
	unsigned n, k;

	format(over, sizeof(over), " is over %d characters: the installer cuts it",
	       MANIFEST_WORD_SIZE - 1);
	for (n = 0; n < 3; n++)
		if (e->cut_words & (1 << n))
			report(c, 0, names[n], over);
	for (n = 1; n < 3; n++)
		for (k = 0; k < ARRAY_SIZE(manifest_keywords); k++)
			if (!str_compare(e->word[n], manifest_keywords[k]))
				report(c, 0, names[n],
				       " spells a keyword, which the installer takes "
				       "as a plain word here: a title of two words before it?");
}

static void check_archive_entry(Check *c, int disk, const ManifestEntry *e)
{
	char archive[PATH_SIZE], destination[PATH_SIZE], inside[PATH_SIZE];
	const char *subdir = e->word[1];

	check_words(c, e);
	if (subdir[0] != '\\')
		report(c, 0,
		       "the destination has no leading backslash: it is glued to the "
		       "installation directory",
		       0);
	if (!dos_path_names(subdir))
		report(c, 0, "the destination is no DOS path: ", subdir);
	format(destination, sizeof(destination), "C:%s%s", DEFAULT_TARGET_PATH, subdir);
	str_copy(inside, destination, sizeof(inside));
	/* A climb shows as a ".." left over once the path is resolved from the installation directory. */
	c->climbs = resolve(inside, 3 + str_len(DEFAULT_TARGET_PATH));
	if (c->climbs)
		report(c, 1, "the destination climbs out of the installation directory: ", subdir);
	resolve(destination, 3);
	if (!c->climbs)
		note_room(c, destination, 1);
	if (str_len(destination) > DOS_DIRECTORY_PATH)
		report(c, 0, destination, ": longer than DOS lets a directory's path be");
	disk_path(c, disk, e->word[0], archive);
	check_archive(c, archive, destination);
}

static void check_question(Check *c, const ManifestEntry *e)
{
	char text[LINE_SIZE];

	if (e->question_length < 0) {
		format(text, sizeof(text),
		       "the question has no closing %c: the installer reads to the end",
		       MANIFEST_QUESTION_END);
		report(c, 0, text, 0);
		return;
	}
	for (const char *p = e->question; *p; p++)
		if ((u8)*p < ' ') {
			report(c, 0,
			       *p == '\n' ? "the question holds a line break, which the installer "
					    "shows as a character on the question's row"
					  : "the question holds a control character, which the "
					    "installer shows as a character on the question's row",
			       0);
			break;
		}
	if (e->question_length >= MANIFEST_QUESTION_SIZE)
		format(text, sizeof(text),
		       "the question is over %d characters: the installer cuts it",
		       MANIFEST_QUESTION_SIZE - 1);
	else if (e->question_length > MANIFEST_QUESTION_WIDTH)
		format(text, sizeof(text),
		       "the question is over %d characters: with its answer behind it, it does "
		       "not fit the screen's row",
		       MANIFEST_QUESTION_WIDTH);
	else
		return;
	report(c, 0, text, 0);
}

/*
 * The disk's manifest is checked entry by entry. It gives 1 when it ends
 * with END (another disk follows), 0 when the set ends here, and -1 when
 * the disk has no manifest.
 */
static int check_manifest(Check *c, int disk)
{
	char path[PATH_SIZE], name[MANIFEST_NAME_SIZE];
	ManifestEntry e;
	Stream *manifest;
	int more = 0;

	format(name, sizeof(name), MANIFEST_NAME_FORMAT, disk);
	disk_path(c, disk, name, path);
	manifest = stream_open(path, "r");
	if (!manifest) {
		report(c, 0, name,
		       disk == 1 ? " is missing: the installer asks for disk #1 for ever"
				 : " is missing: the END of the disk before asks for it");
		return -1;
	}
	for (c->entry_number = 1;; c->entry_number++) {
		read_manifest_entry(manifest, &e);
		c->entry = &e;
		if (e.kind == MANIFEST_END || e.kind == MANIFEST_LAST) {
			more = e.kind == MANIFEST_END;
			break;
		}
		if (e.kind == MANIFEST_ENDED) {
			c->entry = 0;
			report(c, 0, name,
			       " ends without END or LAST: the installation ends there");
			break;
		}
		if (e.kind == MANIFEST_CUT_SHORT) {
			report(c, 0, "the data end inside the entry: the installation ends there",
			       0);
			break;
		}
		if (e.kind == MANIFEST_GENERIC)
			check_question(c, &e);
		else if (e.kind == MANIFEST_ARCHIVE)
			check_archive_entry(c, disk, &e);
	}
	if (e.kind == MANIFEST_LAST) {
		read_manifest_entry(manifest, &e);
		c->entry_number++;
		if (e.kind != MANIFEST_ENDED)
			report(c, 0, "entries behind LAST, which the installer never reads", 0);
	}
	c->entry = 0;
	stream_close(manifest);
	return more;
}

static void check_disk(Check *c, int disk)
{
	char path[PATH_SIZE];

	disk_path(c, disk, "LHA.EXE", path);
	if (!file_exists(path))
		report(c, 0, "LHA.EXE is not in the disk's root: the installer runs it from there",
		       0);
	check_program(c, disk, "LHA.EXE");
	if (disk == 1)
		check_program(c, disk, "MORVTEST.EXE");
}

int program_main(void)
{
	static Check c;
	char tail[COMMAND_TAIL_SIZE], path[PATH_SIZE], line[LINE_SIZE];
	char *words[3];
	unsigned n, i;
	u16 largest;
	int disk = 1;

	n = command_words(tail, words, ARRAY_SIZE(words));
	for (i = 0; i + 1 < n; i++) {
		if (words[i][0] != '/' || to_upper(words[i][1]) != 'K' || words[i][2] != ':')
			break;
		c.kit = words[i] + 3;
	}
	if (n != i + 1) {
		write_stdout(usage);
		return EXIT_NOT_CHECKED;
	}
	c.set = words[i];
	c.room = DOS_DIRECTORY_PATH - 2;
	if (far_alloc(LHA_BLOCK_PARAGRAPHS, &c.block, &largest)) {
		char line[80];

		format(line, sizeof(line),
		       "CHECKSET: not enough memory: it needs %d KB more, DOS has %d KB\n",
		       LHA_BLOCK_PARAGRAPHS / 64, largest / 64);
		write_stdout(line);
		return EXIT_NOT_CHECKED;
	}
	for (;;) {
		int more;

		c.disk = disk;
		more = check_manifest(&c, disk);
		if (more < 0)
			break;
		check_disk(&c, disk);
		if (!more)
			break;
		disk++;
	}
	/* The installer never asks for a disk behind the last one. */
	format(line, sizeof(line), MANIFEST_NAME_FORMAT, disk + 1);
	disk_path(&c, disk + 1, line, path);
	if (file_exists(path)) {
		c.disk = disk + 1;
		report(&c, 0,
		       "the disk follows the set's last disk: the installer never asks for it", 0);
	}
	far_free(c.block);
	if (c.room < TARGET_PATH_LENGTH) {
		char text[LINE_SIZE];

		format(text, sizeof(text),
		       "paths fit under an installation directory of up to %d characters, and "
		       "the installer takes %d: deeper, DOS cannot make ",
		       c.room < 0 ? 0 : c.room, TARGET_PATH_LENGTH);
		c.disk = c.room_disk;
		c.entry = &c.room_entry;
		c.entry_number = c.room_number;
		report(&c, 1, text, c.deepest);
	} else {
		format(line, sizeof(line),
		       "paths fit under an installation directory of up to %d characters\n",
		       c.room);
		write_stdout(line);
	}
	format(line, sizeof(line), "%d disks checked: %d problems, %d warnings\n", disk,
	       (int)c.problems, (int)c.warnings);
	write_stdout(line);
	return c.problems ? EXIT_PROBLEMS : c.warnings ? EXIT_WARNINGS : EXIT_SOUND;
}
