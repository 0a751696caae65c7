/* The buffered archive input inside the core: bytes for the header parser, skipping, refills. */
#ifndef LHA_INPUT_H
#define LHA_INPUT_H

#include "lha.h"

/* Reads the next buffer full and gives the bytes now buffered, 0 at the end of the file. */
u16 input_fill(LhaInput *in);

/* Gives the next byte, or -1 at the end of the file. */
inline int input_byte(LhaInput *in)
{
	if (in->pos == in->end && !input_fill(in))
		return -1;
	return far_get(in->buffer, in->pos++);
}

/* Passes over what is left of the current entry's data: 0, or -1 when the file ends first. */
int input_skip_data(LhaInput *in);

#endif
