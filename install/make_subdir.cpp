/* Directory creation: one directory of the installation, with its dialogues. */
#include "console.h"
#include "stages.h"
#include "tree.h"
#include "../platform/platform.h"

enum {
	UPDATE_ROW = 21,
	SCREEN_LAST_ROW = 24,
	/* The widest question whose echo still lands in column 79. */
	QUESTION_MAX = 78,
	/* "Directory " and " exists. Update [y/n] ?" around the path. */
	QUESTION_FRAME = 33,
	/* The part of the row that the update question normally blanks. */
	BLANKED_COLUMNS = 73,
	LONGEST_SUB_PATH = longest_sub_path(),
};

#define ELLIPSIS "..."

static const char blank_row[] =
	"                                                                                ";

/*
 * With a long installation path some questions reach past the 73 columns
 * that are normally blanked, and a shorter question after a longer one would
 * leave its ends standing: then the whole row is blanked.
 */
static void blank_update_row(const char *target_path)
{
	unsigned widest = QUESTION_FRAME + str_len(target_path) + LONGEST_SUB_PATH;
	unsigned width = BLANKED_COLUMNS;

	if (widest > width)
		width = sizeof(blank_row) - 1;
	print_centered(blank_row + (sizeof(blank_row) - 1 - width), UPDATE_ROW);
}

/* A path too long for the row loses its front: its last directories tell most. */
static i16 ask_update(const char *path, const char *target_path)
{
	char question[QUESTION_MAX + 1];
	unsigned room = QUESTION_MAX - QUESTION_FRAME;
	unsigned len = str_len(path);
	const char *lead = "";

	if (len > room) {
		lead = ELLIPSIS;
		path += len - (room - (sizeof(ELLIPSIS) - 1));
	}
	blank_update_row(target_path);
	format(question, sizeof(question), "Directory %s%s exists. Update [y/n] ?", lead, path);
	return ask_yes_no(question, UPDATE_ROW);
}

/*
 * The message goes at the start of the row below the text cursor, where its
 * leading line break would have taken it: written as it stands, the break
 * would show as a glyph and the text could run off the row.
 */
static void __attribute__((noreturn)) path_not_found(void)
{
	u8 row = text_cursor.row < SCREEN_LAST_ROW ? (u8)(text_cursor.row + 1)
						   : (u8)SCREEN_LAST_ROW;

	set_text_cursor(row, 0);
	write_at_cursor("Path not found.... press a key");
	read_whole_key();
	abort_install();
}

void make_subdir(const char *sub_path, const char *target_path)
{
	char path[PATH_SIZE];
	int err;

	/* A path cut short would name another directory: it is not made. */
	if (format(path, sizeof(path), "%s%s", target_path, sub_path) !=
	    str_len(target_path) + str_len(sub_path))
		return;
	if (make_dir(path) == 0)
		return;
	err = dos_error;
	if (err == ERROR_ACCESS_DENIED) {
		if (!ask_update(path, target_path))
			abort_install();
		return;
	}
	if (err == ERROR_PATH_NOT_FOUND)
		path_not_found();
	/* Any other failure shows later, where the directory is used. */
}
