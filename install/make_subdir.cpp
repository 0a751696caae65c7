/* Directory creation: one directory of the installation, with its dialogues. */
#include "stages.h"

void make_subdir(const char *sub_path, const char *target_path)
{
	/* Not built yet. */
	(void)sub_path;
	(void)target_path;
}
