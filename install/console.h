/* The console: the colour attribute, the text cursor, screens drawn through the BIOS, yes/no questions. */
#ifndef INSTALL_CONSOLE_H
#define INSTALL_CONSOLE_H

#include "../platform/key_codes.h"
#include "../platform/types.h"

/* Background in the high nibble, foreground in the low one. */
typedef u8 TextAttribute;

/* Where the next write_at_cursor begins; not the hardware cursor. */
struct TextCursor {
	u8 row;
	u8 col;
};

extern TextAttribute text_attribute;
extern TextCursor text_cursor;

/* The colours set_background and set_foreground take (9 to 15 as backgrounds are 1 to 7). */
enum {
	BLACK = 0,
	LIGHT_GREY = 7,
	BLUE = 9,
	LIGHT_RED = 12,
	YELLOW = 14,
	WHITE = 15,
};

void set_background(i16 colour);
void set_foreground(i16 colour);
void set_text_cursor(u8 row, u8 col);
void write_at_cursor(const char *text);
void clear_screen(void);
void print_centered(const char *text, u8 row);
/* 1 for yes, 0 for no; Esc abandons the installation. */
i16 ask_yes_no(const char *question, u8 row);
void abort_install(void) __attribute__((noreturn));

/* One key; an extended key is read whole and counts as 0. */
int read_whole_key(void);

#endif
