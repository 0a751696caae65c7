/* The boot files: AUTOEXEC.MRV, the amended copy of AUTOEXEC.BAT, and MORVDEMO.BAT. */
#include "console.h"
#include "stages.h"
#include "text_file.h"
#include "../platform/platform.h"

/* What a line of a generated file is filled with. */
enum { ARG_NONE, ARG_DRIVE, ARG_PATH, ARG_DRIVE_PATH };

struct BootLine {
	u8 args;
	const char *format;
};

#define SET_MVT "SET mvt=%s\\\n"
#define TOOLS_ENTRY "%s%s\\TOOLS;"

/* Behind the copy of AUTOEXEC.BAT. */
static const BootLine autoexec_notes[] = {
	{ARG_NONE, "REM\n"},
	{ARG_NONE, "REM  Un comment the command lines below to automatically go\n"},
	{ARG_NONE, "REM  to the Morvalon directory and execute the program.\n"},
	{ARG_NONE, "REM\n"},
	{ARG_DRIVE_PATH, "REM  CD %s%s\n"},
	{ARG_NONE, "REM  MORVDEMO.EXE\n"},
};

static const BootLine morvdemo[] = {
	{ARG_NONE, "ECHO OFF\n"},
	{ARG_NONE, "REM\n"},
	{ARG_NONE, "REM  This batch file sets up the environment\n"},
	{ARG_NONE, "REM  and executes MORVALON 3D.\n"},
	{ARG_NONE, "REM\n"},
	{ARG_DRIVE, SET_MVT},
	{ARG_NONE, "REM\n"},
	{ARG_NONE, "REM  If you unREM the following two SET commands Morvalon will use\n"},
	{ARG_NONE, "REM  the variables to try to find models and image maps when the\n"},
	{ARG_NONE, "REM  embedded drive/path combination do not lead anywhere.\n"},
	{ARG_NONE, "REM  Use MVV=to change all unsatisfied references to another drive\n"},
	{ARG_DRIVE, "REM      SET mvv=%s\\\n"},
	{ARG_NONE, "REM  Use MVP=to change all unsatisfied references to another path\n"},
	{ARG_DRIVE_PATH, "REM      SET mvp=%s%s\\\n"},
	{ARG_NONE, "REM  Note: the last \"\\\" \n"},
	{ARG_NONE, "REM\n"},
	{ARG_DRIVE, "%s\n"},
	{ARG_PATH, "CD %s\n"},
	{ARG_NONE, "MORVDEMO.EXE\n"},
};

/* What the writers of the two files need to know. */
struct BootWrite {
	Stream *autoexec; /* AUTOEXEC.BAT, open for reading */
	const char *drive;
	const char *path;
};

static void write_lines(Stream *out, const BootLine *lines, unsigned count, const char *drive,
			const char *path)
{
	for (unsigned i = 0; i < count; i++) {
		const char *fmt = lines[i].format;

		switch (lines[i].args) {
		case ARG_DRIVE:
			stream_printf(out, fmt, drive);
			break;
		case ARG_PATH:
			stream_printf(out, fmt, path);
			break;
		case ARG_DRIVE_PATH:
			stream_printf(out, fmt, drive, path);
			break;
		default:
			stream_puts(out, fmt);
		}
	}
}

/*
 * Copies AUTOEXEC.BAT byte by byte, however long its lines, with the first
 * line that starts with PATH amended: the SET line before it and the tools
 * entry at the end of the whole line. A last line without a line break gets
 * one, so that the lines written behind it stay lines of their own.
 */
static void copy_autoexec(Stream *in, Stream *out, const char *drive, const char *path)
{
	int amended = 0;

	for (;;) {
		char head[4];
		unsigned n = 0;
		int c = 0, last = -1, path_line;

		while (n < sizeof(head) && (c = stream_getc(in)) >= 0 && c != '\n')
			head[n++] = (char)c;
		if (!n && c < 0)
			break;
		path_line = !amended && n == sizeof(head) &&
			    !str_ncase_compare(head, "PATH", sizeof(head));
		if (path_line)
			stream_printf(out, SET_MVT, drive);
		/* "%c", not a string: a NUL byte in the line is copied too. */
		for (unsigned i = 0; i < n; i++)
			stream_printf(out, "%c", head[i]);
		if (n == sizeof(head)) {
			last = head[n - 1];
			while ((c = stream_getc(in)) >= 0 && c != '\n') {
				stream_printf(out, "%c", c);
				last = c;
			}
		}
		if (path_line) {
			stream_printf(out, last == ';' ? TOOLS_ENTRY : ";" TOOLS_ENTRY, drive,
				      path);
			amended = 1;
		}
		stream_puts(out, "\n");
		if (c < 0)
			break;
	}
	if (!amended)
		stream_printf(out, "PATH %%PATH%%;" TOOLS_ENTRY "\n" SET_MVT, drive, path, drive);
}

/* A copy of an AUTOEXEC.BAT that could not be read to its end is no copy. */
static int write_autoexec_mrv(Stream *out, const void *data)
{
	const BootWrite *w = (const BootWrite *)data;

	copy_autoexec(w->autoexec, out, w->drive, w->path);
	write_lines(out, autoexec_notes, ARRAY_SIZE(autoexec_notes), w->drive, w->path);
	return stream_error(w->autoexec) ? -1 : 0;
}

static int write_morvdemo_bat(Stream *out, const void *data)
{
	const BootWrite *w = (const BootWrite *)data;

	write_lines(out, morvdemo, ARRAY_SIZE(morvdemo), w->drive, w->path);
	return 0;
}

/* The search screen until a drive letter is confirmed: 1, or 0 for Esc. */
static int ask_boot_drive(char *boot_drive, unsigned confirmed)
{
	for (;;) {
		int key;

		clear_screen();
		print_centered("An AUTOEXEC.BAT file could not be found.", 4);
		print_centered("Is the drive where you have installed MORVDEMO "
			       "the boot device ? ",
			       5);
		if (confirmed) {
			print_centered("Still cannot find !", 7);
			print_centered("Press ESC to skip this step", 24);
		}
		print_centered("Enter boot drive where AUTOEXEC.BAT is located "
			       "(eg. H) ... ",
			       12);
		key = read_whole_key();
		if (key == KEY_ESC_CODE)
			return 0;
		if (!is_letter(key))
			continue;
		boot_drive[0] = (char)to_upper(key);
		write_at_cursor(boot_drive);
		if (ask_yes_no("Is this correct [y/n] ? ", 15))
			return 1;
	}
}

/*
 * Opens AUTOEXEC.BAT in the root of the boot drive, asking for another
 * drive while it is not there; the boot drive is left current. 0 when the
 * user skips. A letter that names no drive leaves the drive current before
 * it, so the search fails there again.
 */
static Stream *find_autoexec(char *boot_drive)
{
	unsigned confirmed = 0;

	for (;;) {
		Stream *in;

		select_drive(drive_number(boot_drive));
		change_dir("\\");
		clear_screen();
		in = stream_open("AUTOEXEC.BAT", "r");
		if (in || !ask_boot_drive(boot_drive, confirmed))
			return in;
		confirmed++;
	}
}

void write_boot_files(const char *target_drive, const char *target_path)
{
	char boot_drive[3];
	BootWrite w;
	Stream *in;
	int failed;

	str_copy(boot_drive, target_drive, sizeof(boot_drive));
	in = find_autoexec(boot_drive);
	if (in) {
		w.autoexec = in;
		w.drive = target_drive;
		w.path = target_path;
		failed = write_text_file("AUTOEXEC.MRV", write_autoexec_mrv, &w,
					 "AUTOEXEC.MRV could not be created.");
		stream_close(in);
		if (!failed)
			write_text_file("MORVDEMO.BAT", write_morvdemo_bat, &w,
					"MORVDEMO.BAT could not be created.");
	} else {
		do {
			clear_screen();
			print_centered("An AUTOEXEC.BAT file was not found.", 4);
		} while (!ask_yes_no("Ready to continue ? [y]   ", 20));
		clear_screen();
	}
	/* The first search made the target drive's root its current directory. */
	select_drive(drive_number(target_drive));
}
