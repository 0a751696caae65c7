/* The shader preview render scripts SHADERC.SCR and SHADERS.SCR. */
#include "stages.h"

void write_shader_scripts(const char *target_drive, const char *target_path)
{
	/* Not built yet. */
	(void)target_drive;
	(void)target_path;
}
