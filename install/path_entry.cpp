/* The destination path entry: the one-line field for the installation directory. */
#include "console.h"
#include "stages.h"
#include "../platform/platform.h"

enum { FIELD_ROW = 12, FIELD_COL = 30, QUESTION_ROW = 14 };
/* The longest path the field takes, and so the longest installation path. */
enum { PATH_CAPACITY = TARGET_PATH_LENGTH };

/* Columns 30 to 77: wider than any path the field can hold. */
static const char field_blanks[] = "                                                ";

static void draw_screen(void)
{
	print_centered("Enter directory to install package TO ", 5);
	print_centered("Type over the default path and press Enter when ready", 20);
	print_centered("Press Esc to terminate installation", 21);
	print_centered("Always start the path with a \"\\\"", 7);
	print_centered("The default is  \\MRV ", 9);
	set_text_cursor(FIELD_ROW, 15);
	write_at_cursor("Enter here ->");
}

static void draw_field(const char *edit)
{
	set_text_cursor(FIELD_ROW, FIELD_COL);
	write_at_cursor(edit);
}

static int takes_key(int key)
{
	return is_letter(key) || is_digit(key) || key == '\\';
}

/*
 * Backspace steps back and removes the character it steps onto; a path of one
 * character is never shortened, so the field never goes empty.
 */
static void step_back(char *edit, i16 *pos)
{
	unsigned len = str_len(edit), i;

	if (*pos <= 0)
		return;
	(*pos)--;
	if (len <= 1)
		return;
	/* The terminating NUL moves along. */
	for (i = (unsigned)*pos; i < len; i++)
		edit[i] = edit[i + 1];
}

/* Edits until Enter; Esc abandons the installation. */
static void edit_path(char *edit)
{
	/* The first character typed lands behind the leading backslash. */
	i16 pos = str_len(edit) ? 1 : 0;

	draw_field(edit);
	for (;;) {
		int key;

		while (!key_waiting())
			;
		key = read_whole_key();
		if (key == KEY_ENTER_CODE)
			return;
		if (key == KEY_ESC_CODE)
			abort_install();
		if (key == KEY_BACKSPACE_CODE) {
			step_back(edit, &pos);
		} else if (takes_key(key) && pos < PATH_CAPACITY) {
			/* Whatever followed the edit position is dropped. */
			edit[pos++] = (char)key;
			edit[pos] = 0;
		}
		draw_field(field_blanks);
		draw_field(edit);
	}
}

void enter_target_path(InstallContext *ctx)
{
	char edit[PATH_CAPACITY + 1];

	for (;;) {
		clear_screen();
		str_copy(edit, ctx->target_path, sizeof(edit));
		draw_screen();
		set_foreground(WHITE);
		edit_path(edit);
		set_foreground(YELLOW);
		if (!ask_yes_no("Is this correct [y/n] ? ", QUESTION_ROW))
			continue;
		if (edit[0] == '\\') {
			str_copy(ctx->target_path, edit, sizeof(ctx->target_path));
			return;
		}
		clear_screen();
		print_centered("The first character of a directory path must be a \\", 12);
		print_centered("Press any key to try again ", 20);
		/* Esc here only counts as the key that starts the screen again. */
		read_whole_key();
	}
}
