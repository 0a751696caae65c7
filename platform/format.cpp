/* The small formatter: %s, %c, %d with an optional 0 flag and width, and %%. */
#include "format.h"

static void put_padded(FormatSink *sink, const char *s, unsigned n, unsigned width, char pad)
{
	while (width > n) {
		sink->put(sink, pad);
		width--;
	}
	while (n--)
		sink->put(sink, *s++);
}

static void put_decimal(FormatSink *sink, i32 v, unsigned width, char pad)
{
	char digits[12];
	unsigned n = 0;
	/* Unsigned so that the most negative value negates cleanly. */
	u32 u = v < 0 ? 0u - (u32)v : (u32)v;

	do {
		digits[sizeof(digits) - 1 - n++] = (char)('0' + u % 10);
		u /= 10;
	} while (u);
	if (v < 0) {
		if (pad == '0') {
			sink->put(sink, '-');
			if (width)
				width--;
		} else {
			digits[sizeof(digits) - 1 - n++] = '-';
		}
	}
	put_padded(sink, digits + sizeof(digits) - n, n, width, pad);
}

void format_v(FormatSink *sink, const char *fmt, va_list ap)
{
	for (; *fmt; fmt++) {
		char pad = ' ';
		unsigned width = 0;
		const char *conversion = fmt;

		if (*fmt != '%') {
			sink->put(sink, *fmt);
			continue;
		}
		fmt++;
		if (*fmt == '0') {
			pad = '0';
			fmt++;
		}
		while (*fmt >= '0' && *fmt <= '9' && width < 100)
			width = width * 10 + (unsigned)(*fmt++ - '0');
		switch (*fmt) {
		case 's': {
			const char *s = va_arg(ap, const char *);
			unsigned n = 0;

			if (!s)
				s = "";
			while (s[n])
				n++;
			put_padded(sink, s, n, width, ' ');
			break;
		}
		case 'c': {
			char c = (char)va_arg(ap, int);

			put_padded(sink, &c, 1, width, ' ');
			break;
		}
		case 'd':
			put_decimal(sink, va_arg(ap, int), width, pad);
			break;
		case '%':
			sink->put(sink, '%');
			break;
		default:
			/* Not ours: shown as written, so a fault in a format is visible. */
			while (conversion <= fmt && *conversion)
				sink->put(sink, *conversion++);
			if (!*fmt)
				return;
			break;
		}
	}
}

struct BufferSink {
	FormatSink sink;
	char *buf;
	unsigned size;
	unsigned len;
};

static void buffer_put(FormatSink *sink, char c)
{
	BufferSink *b = (BufferSink *)sink;

	if (b->len + 1 < b->size)
		b->buf[b->len++] = c;
}

unsigned format(char *buf, unsigned size, const char *fmt, ...)
{
	BufferSink b;
	va_list ap;

	if (!size)
		return 0;
	b.sink.put = buffer_put;
	b.buf = buf;
	b.size = size;
	b.len = 0;
	va_start(ap, fmt);
	format_v(&b.sink, fmt, ap);
	va_end(ap);
	buf[b.len] = 0;
	return b.len;
}
