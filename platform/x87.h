/* The x87 instructions of the start-up coprocessor detection, and the detection itself. */
#ifndef PLATFORM_X87_H
#define PLATFORM_X87_H

#include "types.h"

struct X87 {
	void (*fninit)(void);
	void (*fnstcw)(u16 *cw);
	void (*fldcw)(const u16 *cw);
	void (*fdisi)(void);
	/* Loads 1/0 and its negation, FCOMPP, and returns FNSTSW. */
	u16 (*compare_infinities)(void);
	void (*fnclex)(void);
};

/* The instructions themselves, run on the processor's own coprocessor. */
extern const X87 pc_x87;

/* The coprocessor the start-up detection probes: the backend's choice. */
const X87 *detected_x87(void);

/* 0 none, 1 8087, 2 80287, 3 80387 or later. */
int fpu_classify(const X87 *x87);
/* Once at start-up, before the program's main routine. */
void fpu_detect(void);

#endif
