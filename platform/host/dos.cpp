/* MS-DOS services (INT 21h) of the emulated PC: keys and drives. */
#include "keyboard.h"
#include "machine.h"
#include "../backend.h"

int dos_read_key(void)
{
	return keyboard_read();
}

int dos_key_waiting(void)
{
	return keyboard_waiting();
}

int dos_current_drive(void)
{
	return machine.current + 1;
}

void dos_select_drive(int drive)
{
	/* A letter without a drive leaves the current one, as DOS does. */
	if (drive >= 1 && drive <= 26 && machine.drives[drive - 1].mapped)
		machine.current = drive - 1;
}
