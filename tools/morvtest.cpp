/*
 * MORVTEST.EXE of the sample set: the system test that the installer offers,
 * reporting what the product needs of the PC. It finds and passes; ends with 0.
 */
#include "../platform/platform.h"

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
	char line[80];

	format(line, sizeof(line), "MORVTEST: %s %s\n", what, found);
	write_stdout(line);
}

int program_main(void)
{
	PcInfo pc;
	char text[40];

	pc_info(&pc);
	write_stdout("\n");
	/* The start-up code refused anything older. */
	report("processor ..........", pc.virtual_8086 ? "386 or later, virtual 8086 mode"
						: "386 or later, real mode");
	memory_text(text, sizeof(text), pc.conventional_kb, "");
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
	write_stdout("MORVTEST: system test done\n");
	return 0;
}
