/* The start-up coprocessor detection: tells no x87 from an 8087, 80287 or 80387. */
#include "platform.h"
#include "x87.h"

static int fpu_type;

/* Time for a coprocessor to settle after FNINIT and FNSTCW. */
static void idle(int steps)
{
	volatile int i;

	for (i = 0; i < steps; i++)
		;
}

int fpu_classify(const X87 *x87)
{
	/* Without a coprocessor the store writes nothing, and the word stays 0. */
	u16 cw = 0;
	u16 sw;

	x87->fninit();
	idle(20);
	x87->fnstcw(&cw);
	idle(10);
	if (((cw >> 8) & 0x0f) != 3)
		return 0;

	/* Only an 8087 obeys FDISI, which sets the interrupt-enable mask. */
	cw &= (u16)~0x0080;
	x87->fldcw(&cw);
	x87->fdisi();
	x87->fnstcw(&cw);
	if (cw & 0x0080)
		return 1;

	/*
	 * In projective closure +inf equals -inf; the 80287 honours it, the
	 * 80387 knows only affine closure and tells them apart.
	 */
	cw = (u16)((cw | 0x00bf) & ~0x1000);
	x87->fldcw(&cw);
	sw = x87->compare_infinities();
	cw |= 0x1000;
	x87->fldcw(&cw);
	x87->fnclex();
	return (sw & 0x4000) ? 2 : 3;
}

void fpu_detect(void)
{
	fpu_type = fpu_classify(detected_x87());
}

int fpu_present(void)
{
	return fpu_type;
}
