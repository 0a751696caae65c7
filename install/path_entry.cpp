/* The destination path entry: the one-line field for the installation directory. */
#include "stages.h"

void enter_target_path(InstallContext *ctx)
{
	/* Not built yet: the default path stands. */
	(void)ctx;
}
