/* The configuration file config2.mrv in the installation directory. */
#include "stages.h"

void write_config_file(const char *target_drive, const char *target_path)
{
	/* Not built yet. */
	(void)target_drive;
	(void)target_path;
}
