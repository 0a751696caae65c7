/* The boot files: AUTOEXEC.MRV, the amended copy of AUTOEXEC.BAT, and MORVDEMO.BAT. */
#include "stages.h"

void write_boot_files(const char *target_drive, const char *target_path)
{
	/* Not built yet. */
	(void)target_drive;
	(void)target_path;
}
