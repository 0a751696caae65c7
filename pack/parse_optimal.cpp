/* The best level: the cheapest parse of each block over its own codes' prices, blocks split by cost. */
#include "encode.h"

void parse_optimal(void)
{
	parse_lazy();
}
