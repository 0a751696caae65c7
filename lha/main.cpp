/* LHA.EXE: unpacks, lists and tests LZH archives, for the installer and for a user at the prompt. */
#include "lha.h"
#include "names.h"
#include "../platform/platform.h"

enum { EXIT_OK = 0, EXIT_ENTRY_FAILED = 1, EXIT_BAD_ARCHIVE = 2, EXIT_NO_MEMORY = 3 };
enum { WORDS = 4 };
/* Positive, so that the decoder hands WRITE_FAILED back unchanged. */
enum { WRITE_FAILED = 1, CRC_MISMATCH = 2 };
/* Not a DOS error: the disk took fewer bytes than it was given. */
enum { DISK_FULL = -1 };

static const char usage[] =
	"usage: LHA X|E|L|T archive[.LZH] [destination]\n"
	"  X unpack with directories, E without, L list, T test the CRCs\n";

struct Archive {
	LhaReader reader;	/* first: the core hands back its address */
	int handle;
	u32 pos;		/* bytes of the file taken so far */
	int error;		/* the DOS error of a failed read, else 0 */
};

struct Output {
	LhaWriter writer;	/* first, as in Archive */
	int handle;		/* -1 while testing */
	u16 crc;
	int error;		/* a DOS error or DISK_FULL, once a write failed */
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
		o->error = DISK_FULL;
		return WRITE_FAILED;
	}
	return 0;
}

static void say(const char *text)
{
	write_stdout(text);
}

/* Why a DOS call failed, in a few words. */
static const char *reason(int err)
{
	switch (err) {
	case DISK_FULL:
		return "the disk is full";
	case ERROR_PATH_NOT_FOUND:
		return "path not found";
	case ERROR_ACCESS_DENIED:
		return "access denied";
	case ERROR_WRITE_PROTECTED:
		return "the disk is write-protected";
	case ERROR_TOO_MANY_OPEN_FILES:
		return "too many open files";
	default:
		return "DOS error";
	}
}

/* v in decimal, right-aligned in width characters of pad (width 0: as long as it is). */
static void say_digits(u32 v, unsigned width, char pad)
{
	char digits[11], out[24];
	unsigned n = 0, i = 0;

	do {
		digits[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (width > n && i < sizeof(out) - 12) {
		out[i++] = pad;
		width--;
	}
	while (n)
		out[i++] = digits[--n];
	out[i] = 0;
	say(out);
}

static void say_number(u32 v, unsigned width)
{
	say_digits(v, width, ' ');
}

/* text, then blanks up to width; a longer text is cut at its start, where names differ least. */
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
		out[i] = text[i];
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
	char command;		/* X, E, L or T */
	const char *dest;	/* "" for the current directory */
	int dest_error;		/* why a directory of dest could not be made, or 0 */
	Archive archive;
	LhaInput in;
	unsigned files, failed;
	u32 original, packed;	/* the listing's totals */
};

/* dest and name joined into out: 0, or -1 when the path would not fit. */
static int join(const char *dest, const char *name, char *out)
{
	unsigned n = str_len(dest);

	if (n + 1 + str_len(name) >= PATH_SIZE)
		return -1;
	str_copy(out, dest, PATH_SIZE);
	if (n && dest[n - 1] != '\\' && dest[n - 1] != ':')
		str_append(out, "\\", PATH_SIZE);
	str_append(out, name, PATH_SIZE);
	return 0;
}

static void fail(Job *job, const char *why, const char *detail)
{
	say(why);
	if (detail)
		say(detail);
	say("\n");
	job->failed++;
}

/* One entry of X, E or T, with its line: the name, then how it went. */
static void unpack(Job *job, const LhaHeader *h)
{
	char name[PATH_SIZE], path[PATH_SIZE];
	int flags, err, handle = -1;
	Output out;

	flags = safe_path(h->path, job->command == 'E', name, sizeof(name));
	if (flags < 0 || join(job->dest, name, path)) {
		say("  ");
		say_padded(h->path, 40);
		fail(job, flags < 0 ? "skipped: no name is left" : "skipped: the path is too long", 0);
		return;
	}
	if (h->flags & LHA_DIRECTORY) {
		if (job->command == 'X') {
			str_append(path, "\\", sizeof(path));
			make_dirs(path, str_len(job->dest));
		}
		return;
	}
	say("  ");
	say_padded(name, 40);
	if (h->flags & LHA_SYMLINK) {
		say("skipped: a symbolic link\n");
		return;
	}
	if (!lha_method_known(h->method)) {
		fail(job, "skipped: unknown method ", h->method);
		return;
	}
	if (job->command != 'T') {
		int dir_err = job->command == 'X' ? make_dirs(path, str_len(job->dest)) : 0;

		if (!dir_err)
			dir_err = job->dest_error;
		if (file_create(path, &handle)) {
			/* A directory that could not be made says more than the path it left missing. */
			err = dos_error == ERROR_PATH_NOT_FOUND && dir_err ? dir_err : dos_error;
			fail(job, "not written: ", reason(err));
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
		/* A file cut short never stays under its good name. */
		if (handle >= 0)
			file_delete(path);
		if (err == WRITE_FAILED)
			fail(job, "not written: ", reason(out.error));
		else if (err == CRC_MISMATCH)
			fail(job, "CRC error", handle >= 0 ? ", deleted" : 0);
		else
			fail(job, "damaged data", handle >= 0 ? ", deleted" : 0);
		return;
	}
	say("ok");
	if (flags & (NAME_DROPPED_DRIVE | NAME_DROPPED_ROOT | NAME_DROPPED_PARENT))
		say(", kept inside");
	say("\n");
	job->files++;
}

static void say_date(u16 date, u16 time)
{
	say(" ");
	say_digits(1980u + (date >> 9), 4, '0');
	say("-");
	say_digits((date >> 5) & 15, 2, '0');
	say("-");
	say_digits(date & 31, 2, '0');
	say(" ");
	say_digits(time >> 11, 2, '0');
	say(":");
	say_digits((time >> 5) & 63, 2, '0');
	say(" ");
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
	say_number(tenths / 10, 4);
	say(".");
	say_digits(tenths % 10, 1, '0');
	say("%");
}

static void list(Job *job, const LhaHeader *h)
{
	say(" ");
	say_padded(h->path, 24);
	say_number(h->original, 10);
	say_number(h->packed, 10);
	say_ratio(h->packed, h->original);
	say_date(h->dos_date, h->dos_time);
	say(h->method);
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
		say(reason(job->archive.error));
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
		say_number(job->original, 10);
		say_number(job->packed, 10);
		say_ratio(job->packed, job->original);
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
	unsigned n = 0, i = 0;
	FarBlock block;
	u16 largest;
	int code;

	command_tail(tail);
	while (tail[i] && n < WORDS) {
		while (tail[i] == ' ' || tail[i] == '\t')
			i++;
		if (!tail[i])
			break;
		words[n++] = tail + i;
		while (tail[i] && tail[i] != ' ' && tail[i] != '\t')
			i++;
		if (tail[i])
			tail[i++] = 0;
	}
	job.command = n >= 2 && words[0][1] == 0 ? (char)to_upper(words[0][0]) : 0;
	if ((job.command != 'X' && job.command != 'E' && job.command != 'L' &&
	     job.command != 'T') || n > 3) {
		say(usage);
		return EXIT_BAD_ARCHIVE;
	}
	dest[0] = 0;
	if (n == 3) {
		unsigned len;

		str_copy(dest, words[2], sizeof(dest));
		len = str_len(dest);
		/* The destination and every directory above it, as needed. */
		if (job.command == 'X' || job.command == 'E') {
			if (len && dest[len - 1] != '\\' && dest[len - 1] != ':')
				str_append(dest, "\\", sizeof(dest));
			job.dest_error = make_dirs(dest, 0);
		}
	}
	job.dest = dest;
	if (open_archive(words[1], &job.archive.handle)) {
		say("LHA: cannot open ");
		say(words[1]);
		say(": ");
		say(dos_error == ERROR_FILE_NOT_FOUND ? "no such file" : reason(dos_error));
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
