// The coprocessor detection against models of each chip and of none, and on the host's own x87.
#include <gtest/gtest.h>

#include "../../platform/platform.h"
#include "../../platform/x87.h"

namespace {

// What each chip does with the instructions the detection uses.
struct ChipModel {
	bool present;
	u16 after_fninit;
	bool obeys_fdisi;
	bool projective;
	u16 cw;
};

ChipModel chip;

void m_fninit()
{
	if (chip.present)
		chip.cw = chip.after_fninit;
}
void m_fnstcw(u16 *cw)
{
	if (chip.present)
		*cw = chip.cw;
}
void m_fldcw(const u16 *cw)
{
	if (chip.present)
		chip.cw = *cw;
}
void m_fdisi()
{
	if (chip.present && chip.obeys_fdisi)
		chip.cw |= 0x80;
}
u16 m_compare()
{
	if (!chip.present)
		return 0xffff;
	bool equal = chip.projective && !(chip.cw & 0x1000);
	return equal ? 0x4000 : 0x0100;
}
void m_fnclex() {}

const X87 model = {m_fninit, m_fnstcw, m_fldcw, m_fdisi, m_compare, m_fnclex};

} // namespace

TEST(Coprocessor, ClassifiesEachChip)
{
	struct Case {
		const char *name;
		ChipModel chip;
		int type;
	} cases[] = {
		{"none", {false, 0, false, false, 0}, 0},
		{"8087", {true, 0x03ff, true, true, 0}, 1},
		{"80287", {true, 0x037f, false, true, 0}, 2},
		{"80387", {true, 0x037f, false, false, 0}, 3},
		// A bus that floats high on the store is no coprocessor either.
		{"noise", {true, 0xffff, false, false, 0}, 0},
	};

	for (const Case &c : cases) {
		chip = c.chip;
		EXPECT_EQ(fpu_classify(&model), c.type) << c.name;
	}
}

TEST(Coprocessor, TheHostX87IsAn80387OrLater)
{
	EXPECT_EQ(fpu_classify(detected_x87()), 3);
}
