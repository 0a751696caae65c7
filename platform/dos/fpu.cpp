/* The coprocessor the start-up detection probes on DOS: the PC's own x87. */
#include "../x87.h"

const X87 *detected_x87(void)
{
	return &pc_x87;
}
