/*
 * MORVTEST.EXE of the sample set: the system test that the installer offers,
 * reporting what the product needs of the PC. It finds and passes; ends with 0.
 */
#include "../platform/platform.h"

/*
 * The report is a screen of its own, written through standard output alone
 * (a child of the emulated PC has no other way to the screen): blank rows
 * scroll away whatever stood there, and the report is pushed up to stand on
 * rows 1 to 9, clear of the installer's question on row 20 below it.
 */
enum { SCREEN_ROWS = 25, CLEARING_LINES = 2 * SCREEN_ROWS - 1, TOP_ROW = 1 };

static unsigned lines_written;

static void line(const char *text)
{
	write_stdout(text);
	write_stdout("\n");
	lines_written++;
}

/*
 * A memory size as "15168 KB"; from 32 MB (0x8000 KB) on in MB. That is the
 * report's choice, not a limit of %d: an int is 4 bytes under -m16.
 */
static void memory_text(char *text, unsigned size, u16 kb, const char *tail)
{
	if (kb >= 0x8000)
		format(text, size, "%d MB%s", kb / 1024, tail);
	else
		format(text, size, "%d KB%s", kb, tail);
}

static void report(const char *what, const char *found)
{
	char text[80];

	format(text, sizeof(text), "  %s %s", what, found);
	line(text);
}

int program_main(void)
{
	PcInfo pc;
	char text[40], free_text[20];

	pc_info(&pc);
	/* From any row the cursor is on, the last SCREEN_ROWS of these are a blank screen. */
	for (unsigned i = 0; i < CLEARING_LINES; i++)
		write_stdout("\n");
	line("MORVTEST: Morvalon 3D system test");
	line("");
	/* The start-up code refused anything older. */
	report("processor ..........",
	       pc.virtual_8086 ? "386 or later, virtual 8086 mode" : "386 or later, real mode");
	memory_text(free_text, sizeof(free_text), pc.conventional_free_kb, " free");
	memory_text(text, sizeof(text), pc.conventional_kb, ", ");
	str_append(text, free_text, sizeof(text));
	report("conventional memory ", text);
	/* Under HIMEM the BIOS reports none: the XMS driver holds it all. */
	if (pc.xms_free_kb)
		memory_text(text, sizeof(text), pc.xms_free_kb, " free through XMS");
	else
		memory_text(text, sizeof(text), pc.extended_kb, "");
	report("extended memory ....", text);
	if (pc.mouse_buttons)
		format(text, sizeof(text), "driver found, %d buttons", pc.mouse_buttons);
	else
		str_copy(text, "no driver", sizeof(text));
	report("mouse ..............", text);
	if (pc.vesa_version)
		format(text, sizeof(text), "VESA %d.%d", pc.vesa_version >> 8,
		       pc.vesa_version & 0xff);
	else
		str_copy(text, "no VESA BIOS", sizeof(text));
	report("SVGA ...............", text);
	line("");
	line("MORVTEST: system test done");
	/* Each line break from the bottom row moves the report up one. */
	for (unsigned i = lines_written; i < SCREEN_ROWS - 1 - TOP_ROW; i++)
		write_stdout("\n");
	return 0;
}
