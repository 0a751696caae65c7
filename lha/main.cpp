/* LHA.EXE: unpacks, lists and tests LZH archives, for the installer and for a user at the prompt. */
#include "lha.h"
#include "names.h"
#include "../platform/platform.h"

enum { EXIT_OK = 0, EXIT_ENTRY_FAILED = 1, EXIT_BAD_ARCHIVE = 2, EXIT_NO_MEMORY = 3 };
enum { WORDS = 4 };
/* Positive, so that the decoder hands WRITE_FAILED back unchanged. */
enum { WRITE_FAILED = 1, CRC_MISMATCH = 2 };

static const char usage[] = "usage: LHA X|E|L|T archive[.LZH] [destination]\n"
			    "  X unpack with directories, E without, L list, T test the CRCs\n";

struct Archive {
	LhaReader reader; /* first: the core hands back its address */
	int handle;
	u32 pos;   /* bytes of the file taken so far */
	int error; /* the DOS error of a failed read, else 0 */
};

struct Output {
	LhaWriter writer; /* first, as in Archive */
	int handle;	  /* -1 while testing */
	u16 crc;
	int error; /* a DOS error, ERROR_DISK_FULL for a short write, once one failed */
};

static u16 archive_read(LhaReader *reader, FarBlock block, u16 offset, u16 count)
{
	Archive *a = (Archive *)reader;
	unsigned done;

	if (file_read_far(a->handle, block, offset, count, &done)) {
		a->error = dos_error;
		return 0;
	}
	a->pos += done;
	return (u16)done;
}

static int archive_skip(LhaReader *reader, u32 count)
{
	Archive *a = (Archive *)reader;

	a->pos += count;
	return file_seek(a->handle, a->pos);
}

static int output_write(LhaWriter *writer, FarBlock block, u16 offset, u16 count)
{
	Output *o = (Output *)writer;
	unsigned done;

	o->crc = crc16_far(o->crc, block, offset, count);
	if (o->handle < 0)
		return 0;
	if (file_write_far(o->handle, block, offset, count, &done)) {
		o->error = dos_error;
		return WRITE_FAILED;
	}
	if (done != count) {
		o->error = ERROR_DISK_FULL;
		return WRITE_FAILED;
	}
	return 0;
}

static void say(const char *text)
{
	write_stdout(text);
}

/* v in decimal, right-aligned in width characters (at most 10; 0: as long as it is). */
static void say_number(u32 v, unsigned width)
{
	char out[11];
	unsigned i = 10;

	out[10] = 0;
	do {
		out[--i] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (i && i + width > 10)
		out[--i] = ' ';
	say(out + i);
}

/*
 * text, then blanks up to width; a longer text is cut at its start, where
 * names differ least. A stored name's control codes would move the cursor
 * or ring the bell: each shows as '_'.
 */
static void say_padded(const char *text, unsigned width)
{
	char out[PATH_SIZE];
	unsigned n = str_len(text), i = 0;

	if (n > width && width > 3) {
		text += n - (width - 3);
		say("...");
		width -= 3;
		n = width;
	}
	for (; i < n && i + 1 < sizeof(out); i++)
		out[i] = (u8)text[i] < ' ' || text[i] == 0x7f ? '_' : text[i];
	for (; i < width && i + 1 < sizeof(out); i++)
		out[i] = ' ';
	out[i] = 0;
	say(out);
}

/*
 * The directories of path that do not exist yet, made one by one from the
 * top: 0, or why the last one could not be made (one that exists is no fault).
 */
static int make_dirs(char *path, unsigned from)
{
	unsigned i;
	int err = 0;

	for (i = from; path[i]; i++)
		if (path[i] == '\\' && i > 0 && path[i - 1] != ':') {
			path[i] = 0;
			if (make_dir(path) && dos_error != ERROR_ACCESS_DENIED)
				err = dos_error;
			path[i] = '\\';
		}
	return err;
}

struct Job {
	char command;	  /* X, E, L or T */
	const char *dest; /* "" for the current directory, else ending in '\\' or ':' */
	unsigned dest_len;
	int dest_error; /* why a directory of dest could not be made, or 0 */
	Archive archive;
	LhaInput in;
	unsigned files, failed;
	u32 original, packed; /* the listing's totals */
};

static void fail(Job *job, const char *why, const char *detail)
{
	say(why);
	if (detail)
		say_padded(detail, 0);
	say("\n");
	job->failed++;
}

/*
 * The attributes an entry keeps: a file's read-only, hidden, system and
 * archive bits, a directory's first three (DOS gives it no archive bit).
 */
enum {
	FILE_KEPT = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE,
	DIRECTORY_KEPT = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM,
};

/* The attributes of h that path is to keep. */
static u8 kept(const LhaHeader *h)
{
	return h->attribute & (h->flags & LHA_DIRECTORY ? DIRECTORY_KEPT : FILE_KEPT);
}

/*
 * The entry's attributes given to what path names, written and closed: 1,
 * or 0 once its line says why they could not be. A file with the archive
 * bit alone is as DOS made it.
 */
static int set_attributes(Job *job, const char *path, const LhaHeader *h)
{
	if (kept(h) == ATTR_ARCHIVE || !file_set_attributes(path, kept(h)))
		return 1;
	if (h->flags & LHA_DIRECTORY) {
		say("  ");
		say_padded(path + job->dest_len, 40);
	}
	fail(job, "attributes not set: ", dos_error_text(dos_error));
	return 0;
}

/* One entry of X, E or T, with its line: the name, then how it went. */
static void unpack(Job *job, const LhaHeader *h)
{
	char path[PATH_SIZE], *name = path + job->dest_len;
	int flags, err, handle = -1, nameless, directory;
	unsigned len;
	Output out;

	/* The name goes straight after the destination. */
	str_copy(path, job->dest, sizeof(path));
	flags = safe_path(h->path, job->command == 'E', name, sizeof(path) - job->dest_len);
	/* A file entry of directories and no name: how an Amiga archiver kept an empty directory. */
	len = str_len(h->path);
	nameless = len && h->path[len - 1] == '\\';
	directory = (h->flags & LHA_DIRECTORY) || (nameless && !h->original);
	if (nameless && !directory)
		flags = NAME_NOTHING_LEFT;
	/* A directory that comes out as the destination itself leaves nothing to do. */
	else if (directory && flags == NAME_NOTHING_LEFT)
		return;
	if (directory && flags >= 0) {
		if (job->command == 'X') {
			str_append(path, "\\", sizeof(path));
			make_dirs(path, job->dest_len);
			path[str_len(path) - 1] = 0;
			if (h->attribute & DIRECTORY_KEPT)
				set_attributes(job, path, h);
		}
		return;
	}
	say("  ");
	say_padded(flags < 0 ? h->path : name, 40);
	if (flags < 0) {
		fail(job, "skipped: ",
		     flags == NAME_NOTHING_LEFT ? "no name is left" : "the path is too long");
		return;
	}
	if (h->flags & LHA_SYMLINK) {
		say("skipped: a symbolic link\n");
		return;
	}
	if (!lha_method_known(h->method)) {
		say("skipped: unknown method ");
		fail(job, "", h->method);
		return;
	}
	if (job->command != 'T') {
		int dir_err = job->command == 'X' ? make_dirs(path, job->dest_len) : 0;

		if (!dir_err)
			dir_err = job->dest_error;
		/* A FAT disk keeps them from the start; set again once written, for any DOS. */
		if (file_create_as(path, kept(h), &handle)) {
			/* A directory that could not be made says more than the path it left missing. */
			err = dos_error == ERROR_PATH_NOT_FOUND && dir_err ? dir_err : dos_error;
			fail(job, "not written: ", dos_error_text(err));
			return;
		}
	}
	out.writer.write = output_write;
	out.handle = handle;
	out.crc = 0;
	out.error = 0;
	err = lha_decode(&job->in, h, &out.writer);
	if (handle >= 0) {
		if (!err)
			file_set_time(handle, h->dos_time, h->dos_date);
		if (file_close(handle) && !err && !out.error) {
			out.error = dos_error;
			err = WRITE_FAILED;
		}
	}
	if (!err && out.crc != h->crc)
		err = CRC_MISMATCH;
	if (err) {
		const char *left = 0;

		/* A file cut short never stays under its good name, or its line says it did. */
		if (handle >= 0 && kept(h) & ATTR_READ_ONLY)
			file_set_attributes(path, 0);
		if (handle >= 0 && file_delete(path))
			left = ", left behind";
		else if (handle >= 0 && err != WRITE_FAILED)
			left = ", deleted";
		say(err == WRITE_FAILED	  ? "not written: "
		    : err == CRC_MISMATCH ? "CRC error"
					  : "damaged data");
		fail(job, err == WRITE_FAILED ? dos_error_text(out.error) : "", left);
		return;
	}
	if (handle >= 0 && !set_attributes(job, path, h))
		return;
	say("ok");
	if (flags & (NAME_DROPPED_DRIVE | NAME_DROPPED_ROOT | NAME_DROPPED_PARENT))
		say(", kept inside");
	say("\n");
	job->files++;
}

/* " 2024-05-17 10:20 ": each field two digits, the century too. */
static void say_date(u16 date, u16 time)
{
	char out[] = " 0000-00-00 00:00 ";
	static const u8 at[] = {1, 3, 6, 9, 12, 15};
	u8 field[6];
	unsigned year = 80 + (date >> 9), i;

	field[0] = (u8)(19 + year / 100);
	field[1] = (u8)(year % 100);
	field[2] = (date >> 5) & 15;
	field[3] = date & 31;
	field[4] = (u8)(time >> 11);
	field[5] = (time >> 5) & 63;
	for (i = 0; i < 6; i++) {
		out[at[i]] = (char)(out[at[i]] + field[i] / 10);
		out[at[i] + 1] = (char)(out[at[i] + 1] + field[i] % 10);
	}
	say(out);
}

/* Packed as a share of the original, in tenths of a percent, as "  45.9%". */
static void say_ratio(u32 packed, u32 original)
{
	u32 tenths;

	if (!original)
		tenths = 0;
	else if (original < 4000000u)
		tenths = packed * 1000 / original;
	else
		tenths = packed / (original / 1000);
	if (tenths > 9999)
		tenths = 9999;
	char tail[] = ".0%";

	say_number(tenths / 10, 4);
	tail[1] = (char)(tail[1] + tenths % 10);
	say(tail);
}

/* The listing's size columns: original, packed, the ratio. */
static void say_sizes(u32 original, u32 packed)
{
	say_number(original, 10);
	say_number(packed, 10);
	say_ratio(packed, original);
}

static void list(Job *job, const LhaHeader *h)
{
	say(" ");
	say_padded(h->path, 24);
	say_sizes(h->original, h->packed);
	say_date(h->dos_date, h->dos_time);
	say_padded(h->method, 0);
	say("\n");
	job->files++;
	job->original += h->original;
	job->packed += h->packed;
}

/* The listing's rule: dashes under each column. */
static void say_rule(void)
{
	static const u8 widths[] = {24, 10, 10, 6, 16, 5};
	char line[80];
	unsigned i, k, n = 0;

	for (i = 0; i < ARRAY_SIZE(widths); i++) {
		line[n++] = ' ';
		for (k = 0; k < widths[i]; k++)
			line[n++] = '-';
	}
	line[n++] = '\n';
	line[n] = 0;
	say(line);
}

static int run(Job *job)
{
	LhaHeader h;
	int r;

	if (job->command == 'L') {
		say(" Name                       Original     Packed  Ratio Date             Method\n");
		say_rule();
	}
	for (;;) {
		r = lha_read_header(&job->in, &h);
		if (r != LHA_OK)
			break;
		if (job->command == 'L')
			list(job, &h);
		else
			unpack(job, &h);
	}
	if (job->archive.error) {
		say("LHA: the archive cannot be read: ");
		say(dos_error_text(job->archive.error));
		say("\n");
		return EXIT_BAD_ARCHIVE;
	}
	if (r == LHA_NOT_HEADER && !job->files && !job->failed) {
		say("LHA: this is not an LHA archive\n");
		return EXIT_BAD_ARCHIVE;
	}
	if (r != LHA_END) {
		say(r == LHA_BAD_HEADER ? "LHA: a damaged header: the rest is lost\n"
					: "LHA: the archive ends too soon\n");
		job->failed++;
	}
	if (job->command == 'L') {
		say_rule();
		say(" ");
		say_number(job->files, 5);
		say_padded(job->files == 1 ? " file" : " files", 19);
		say_sizes(job->original, job->packed);
		say("\n");
		return job->failed ? EXIT_ENTRY_FAILED : EXIT_OK;
	}
	say_number(job->files, 0);
	say(job->command == 'T' ? " files tested, " : " files unpacked, ");
	say_number(job->failed, 0);
	say(" failed\n");
	return job->failed ? EXIT_ENTRY_FAILED : EXIT_OK;
}

/* The archive as named, or with .LZH when the name has no extension. */
static int open_archive(const char *name, int *handle)
{
	char with_ext[PATH_SIZE];
	const char *p;
	int dot = 0;

	if (!file_open(name, handle))
		return 0;
	for (p = name; *p; p++)
		if (*p == '.')
			dot = 1;
		else if (*p == '\\' || *p == ':')
			dot = 0;
	if (dot || str_len(name) + 4 >= sizeof(with_ext))
		return -1;
	str_copy(with_ext, name, sizeof(with_ext));
	str_append(with_ext, ".LZH", sizeof(with_ext));
	return file_open(with_ext, handle);
}

int program_main(void)
{
	static Job job;
	char tail[COMMAND_TAIL_SIZE], dest[PATH_SIZE];
	char *words[WORDS];
	unsigned n;
	FarBlock block;
	u16 largest;
	int code;

	n = command_words(tail, words, WORDS);
	job.command = n >= 2 && words[0][1] == 0 ? (char)to_upper(words[0][0]) : 0;
	if ((job.command != 'X' && job.command != 'E' && job.command != 'L' &&
	     job.command != 'T') ||
	    n > 3) {
		say(usage);
		return EXIT_BAD_ARCHIVE;
	}
	dest[0] = 0;
	if (n == 3) {
		unsigned len;

		str_copy(dest, words[2], sizeof(dest));
		len = str_len(dest);
		/* Ending in its separator, the names go straight after it. */
		if (len && dest[len - 1] != '\\' && dest[len - 1] != ':')
			str_append(dest, "\\", sizeof(dest));
		job.dest_len = str_len(dest);
		/* The destination and every directory above it, as needed. */
		if (job.command == 'X' || job.command == 'E')
			job.dest_error = make_dirs(dest, 0);
	}
	job.dest = dest;
	if (open_archive(words[1], &job.archive.handle)) {
		say("LHA: cannot open ");
		say(words[1]);
		say(": ");
		say(dos_error_text(dos_error));
		say("\n");
		return EXIT_BAD_ARCHIVE;
	}
	if (far_alloc(LHA_BLOCK_PARAGRAPHS, &block, &largest)) {
		say("LHA: not enough memory: it needs ");
		say_number(LHA_BLOCK_PARAGRAPHS / 64, 0);
		say(" KB more, DOS has ");
		say_number(largest / 64, 0);
		say(" KB\n");
		file_close(job.archive.handle);
		return EXIT_NO_MEMORY;
	}
	job.archive.reader.read = archive_read;
	job.archive.reader.skip = archive_skip;
	lha_input_init(&job.in, &job.archive.reader, block);
	code = run(&job);
	far_free(block);
	file_close(job.archive.handle);
	return code;
}
