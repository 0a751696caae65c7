/* The emulated PC's coprocessor: the host's own x87, or a model chosen with DOS_FPU. */
#include <cstring>
#include <string>

#include "machine.h"
#include "../x87.h"

/*
 * Models of the chips, for DOS_FPU: the control word after FNINIT, whether
 * FDISI is obeyed, and whether projective closure is honoured.
 */
struct Chip {
	const char *name;
	bool present;
	u16 init_cw;
	bool obeys_fdisi;
	bool projective;
};

static const Chip chips[] = {
	{"none", false, 0, false, false},
	{"8087", true, 0x03ff, true, true},
	{"80287", true, 0x037f, false, true},
	{"80387", true, 0x037f, false, false},
};

/* "none, 8087, 80287 or 80387", for a message. */
std::string fpu_model_list(void)
{
	std::string list;

	for (const Chip &c : chips) {
		bool last = &c == &chips[ARRAY_SIZE(chips) - 1];

		list += std::string(list.empty() ? "" : last ? " or " : ", ") + c.name;
	}
	return list;
}

bool fpu_model_known(const char *name)
{
	for (const Chip &c : chips)
		if (!strcmp(c.name, name))
			return true;
	return false;
}

static const Chip *chip;
static u16 chip_cw;

static void model_fninit(void)
{
	if (chip->present)
		chip_cw = chip->init_cw;
}

static void model_fnstcw(u16 *cw)
{
	if (chip->present)
		*cw = chip_cw;
}

static void model_fldcw(const u16 *cw)
{
	if (chip->present)
		chip_cw = *cw;
}

static void model_fdisi(void)
{
	if (chip->present && chip->obeys_fdisi)
		chip_cw |= 0x0080;
}

static u16 model_compare_infinities(void)
{
	if (!chip->present)
		return 0;
	/* Equal in projective closure (C3), -inf below +inf in affine (C0). */
	return chip->projective && !(chip_cw & 0x1000) ? 0x4000 : 0x0100;
}

static void model_fnclex(void) {}

static const X87 model_x87 = {
	model_fninit, model_fnstcw, model_fldcw, model_fdisi, model_compare_infinities,
	model_fnclex,
};

const X87 *detected_x87(void)
{
	if (!machine.fpu)
		return &pc_x87;
	for (const Chip &c : chips)
		if (!strcmp(c.name, machine.fpu))
			chip = &c;
	if (!chip)
		chip = &chips[0];
	return &model_x87;
}
