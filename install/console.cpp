/* The console: the colour attribute, the text cursor, screens drawn through the BIOS, yes/no questions. */
#include "console.h"
#include "../platform/platform.h"

TextAttribute text_attribute;
TextCursor text_cursor;

void set_background(i16 colour)
{
	/* 9 to 15 name the same backgrounds as 1 to 7: 9 is blue. */
	if (colour > 8)
		colour = (i16)(colour - 8);
	text_attribute = (TextAttribute)((text_attribute & 0x0f) | ((colour << 4) & 0xff));
}

void set_foreground(i16 colour)
{
	text_attribute = (TextAttribute)((text_attribute & 0xf0) | colour);
}

void set_text_cursor(u8 row, u8 col)
{
	text_cursor.row = row;
	text_cursor.col = col;
}

void write_at_cursor(const char *text)
{
	for (; *text; text++) {
		/* The hardware cursor ends on the last character written. */
		video_set_cursor(text_cursor.row, text_cursor.col);
		video_write_char((u8)*text, text_attribute);
		text_cursor.col++;
	}
}

void clear_screen(void)
{
	video_clear(text_attribute);
}

void print_centered(const char *text, u8 row)
{
	u16 half = (u16)(str_len(text) >> 1);

	set_text_cursor(row, (u8)(40 - half));
	write_at_cursor(text);
}

int read_whole_key(void)
{
	int key = read_key();

	if (key == KEY_EXTENDED_CODE) {
		read_key();
		return 0;
	}
	return key;
}

i16 ask_yes_no(const char *question, u8 row)
{
	print_centered(question, row);
	for (;;) {
		int key = read_whole_key();

		if (key == 'N' || key == 'n') {
			write_at_cursor("N");
			return 0;
		}
		if (key == 'Y' || key == 'y') {
			write_at_cursor("Y");
			return 1;
		}
		if (key == KEY_ESC_CODE)
			abort_install();
	}
}

void abort_install(void)
{
	set_background(BLACK);
	set_foreground(LIGHT_GREY);
	clear_screen();
	write_stdout("\nMorvalon 3D INSTALL aborted.");
	terminate(0);
}
