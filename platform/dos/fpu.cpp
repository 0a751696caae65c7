/* The machine's own x87, as the start-up detection probes it. */
#include "../backend.h"

const X87 *machine_x87(void)
{
	return &pc_x87;
}
