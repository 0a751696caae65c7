/* The archive input: the reader's bytes through the 8 KB buffer behind the window. */
#include "input.h"

void lha_input_init(LhaInput *in, LhaReader *reader, FarBlock block)
{
	in->reader = reader;
	in->window = block;
	in->buffer = far_advance(block, LHA_WINDOW_PARAGRAPHS);
	in->pos = 0;
	in->end = 0;
	in->data_left = 0;
	in->at_end = 0;
}

u16 input_fill(LhaInput *in)
{
	u16 n;

	in->pos = 0;
	in->end = 0;
	if (in->at_end)
		return 0;
	n = in->reader->read(in->reader, in->buffer, 0, LHA_BUFFER_SIZE);
	/* A short read is the end of the file: the reader is not asked again. */
	if (n < LHA_BUFFER_SIZE)
		in->at_end = 1;
	if (n > LHA_BUFFER_SIZE)
		n = 0;
	in->end = n;
	return n;
}

int input_skip_data(LhaInput *in)
{
	u32 left = in->data_left;
	u16 n = (u16)(in->end - in->pos);

	if (left <= n) {
		in->pos = (u16)(in->pos + left);
		in->data_left = 0;
		return 0;
	}
	left -= n;
	in->pos = in->end;
	in->data_left = 0;
	if (in->reader->skip && !in->at_end)
		return in->reader->skip(in->reader, left) ? -1 : 0;
	while (left) {
		n = input_fill(in);
		if (!n)
			return -1;
		if (left < n) {
			in->pos = (u16)left;
			return 0;
		}
		in->pos = n;
		left -= n;
	}
	return 0;
}
