/* The methods the kit knows, by name: how each codes its data and how far it reaches back. */
#include "lzh.h"

// clang-format off
static const LzhMethod methods[] = {
	{ "lh0", LZH_STORED, 0, 0, 0 },
	{ "lz4", LZH_STORED, 0, 0, 0 },
	{ "lh1", LZH_LH1, 12, 0, 0 },
	{ "lh4", LZH_LH5, 12, 14, 4 },
	{ "lh5", LZH_LH5, 13, 14, 4 },
	{ "lh6", LZH_LH5, 15, 16, 5 },
	{ "lh7", LZH_LH5, 16, 17, 5 },
	{ "lzs", LZH_LZS, LZS_WINDOW_BITS, 0, 0 },
	{ "lz5", LZH_LZ5, LZ5_WINDOW_BITS, 0, 0 },
};
// clang-format on

const LzhMethod *lzh_method(const char *name)
{
	unsigned i;

	if (name[0] != '-' || name[4] != '-')
		return 0;
	for (i = 0; i < ARRAY_SIZE(methods); i++) {
		const LzhMethod *m = &methods[i];

		if (m->id[0] == name[1] && m->id[1] == name[2] && m->id[2] == name[3])
			return m;
	}
	return 0;
}
