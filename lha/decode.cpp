/* Decoding an entry: the method by its name, the data input, the window and its output. */
#include "decoder.h"
#include "input.h"

EntryDecoder decoder;
Tables tables;

u8 data_refill(void)
{
	LhaInput *in = decoder.in;
	u16 n;

	in->data_left -= (u16)(in->pos - decoder.taken_from);
	if (in->data_left && in->pos == in->end)
		input_fill(in);
	n = (u16)(in->end - in->pos);
	if (n > in->data_left)
		n = (u16)in->data_left;
	decoder.taken_from = in->pos;
	decoder.data_stop = (u16)(in->pos + n);
	if (!n) {
		if (++decoder.padding > PADDING_LIMIT)
			decoder.error = LHA_CORRUPT;
		return 0;
	}
	return far_get(in->buffer, in->pos++);
}

void hand_on(void)
{
	u16 from = decoder.handed_on, n = (u16)(decoder.window_pos - from);
	u16 to_end = (u16)(0 - from);
	int err = 0;

	/* The decoder took bits of the padding, so the data was cut short. */
	if (decoder.padding * 8 > decoder.bit_count && !decoder.error)
		decoder.error = LHA_CORRUPT;
	/* What a last match decoded past the file's end stays in the window, unwritten. */
	if (n > decoder.left)
		n = (u16)decoder.left;
	/*
	 * A writer that has refused is not called again, and bytes decoded from
	 * data found corrupt are not handed on: they may come of the padding.
	 */
	if (!n || decoder.error)
		return;
	decoder.handed_on = (u16)(from + n);
	decoder.left -= n;
	decoder.hand_on_after = decoder.left < HAND_ON_AT ? (u16)decoder.left : (u16)HAND_ON_AT;
	/* A range never runs across the end of the window, so it is split where the window wraps. */
	if (from && n > to_end) {
		err = decoder.out->write(decoder.out, decoder.window, from, to_end);
		from = 0;
		n = (u16)(n - to_end);
	}
	if (!err)
		err = decoder.out->write(decoder.out, decoder.window, from, n);
	if (err)
		decoder.error = err;
}

void put_match(u16 dist_minus_1, u16 len)
{
	FarBlock w = decoder.window;
	u16 to = decoder.window_pos, from = (u16)(to - dist_minus_1 - 1);
	u32 done = decoder.original - decoder.left + (u16)(to - decoder.handed_on);

	/*
	 * A match that reaches back before the first byte copies the method's
	 * history there: the window is not filled with it beforehand, which
	 * would cost every small file up to 64 KB of writes.
	 */
	if (dist_minus_1 >= done) {
		u32 before = (u32)dist_minus_1 + 1 - done;

		for (; len && before; len--, before--)
			far_put(w, to++, decoder.history(from++));
	}
	if (len) {
		far_copy(w, to, from, len);
		to = (u16)(to + len);
	}
	decoder.window_pos = to;
	if ((u16)(to - decoder.handed_on) >= decoder.hand_on_after)
		hand_on();
}

u8 history_spaces(u16)
{
	return ' ';
}

/* -lh0- and -lz4- store the file as it is: it is handed on straight from the input buffer. */
static void copy_stored(void)
{
	LhaInput *in = decoder.in;

	while (decoder.left && !decoder.error) {
		u16 n;

		if (!in->data_left || (in->pos == in->end && !input_fill(in))) {
			decoder.error = LHA_CORRUPT;
			break;
		}
		n = (u16)(in->end - in->pos);
		if (n > decoder.left)
			n = (u16)decoder.left;
		if (n > in->data_left)
			n = (u16)in->data_left;
		decoder.error = decoder.out->write(decoder.out, in->buffer, in->pos, n);
		in->pos = (u16)(in->pos + n);
		in->data_left -= n;
		decoder.left -= n;
	}
}

int lha_method_known(const char *method)
{
	return lzh_method(method) != 0;
}

int lha_decode(LhaInput *in, const LhaHeader *h, LhaWriter *out)
{
	const LzhMethod *m;

	if (h->flags & (LHA_DIRECTORY | LHA_SYMLINK))
		return LHA_OK;
	m = lzh_method(h->method);
	if (!m)
		return LHA_UNKNOWN_METHOD;
	decoder.in = in;
	decoder.out = out;
	decoder.window = in->window;
	decoder.window_pos = 0;
	decoder.handed_on = 0;
	decoder.left = h->original;
	decoder.original = h->original;
	decoder.hand_on_after = decoder.left < HAND_ON_AT ? (u16)decoder.left : (u16)HAND_ON_AT;
	decoder.history = history_spaces;
	decoder.bits = 0;
	decoder.bit_count = 0;
	decoder.padding = 0;
	decoder.error = 0;
	decoder.taken_from = in->pos;
	decoder.data_stop = in->pos;
	if (m->family == LZH_STORED) {
		copy_stored();
		return decoder.error;
	}
	if (!decoder.left)
		return LHA_OK;
	switch (m->family) {
	case LZH_LH1:
		decode_lh1();
		break;
	case LZH_LH5:
		decode_lh5(m->np, m->pbit);
		break;
	case LZH_LZS:
		decode_lzs();
		break;
	default:
		decode_lz5();
		break;
	}
	hand_on();
	/* The data taken since the last refill is counted off, so that the rest is left to skip. */
	in->data_left -= (u16)(in->pos - decoder.taken_from);
	return decoder.error;
}
