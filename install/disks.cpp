/* The distribution disks: manifests, disk changes and the archiver. */
#include "stages.h"

void process_distribution_disks(InstallContext *ctx)
{
	/* Not built yet. */
	(void)ctx;
}
