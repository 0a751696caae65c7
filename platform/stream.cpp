/* Text streams over DOS file handles: CR LF on disk, "\n" in the program. */
#include "stream.h"
#include "backend.h"
#include "format.h"
#include "platform.h"

/* Small buffers: the installer keeps its memory small for the archiver it runs. */
enum { STREAM_COUNT = 3, STREAM_BUFFER = 256 };
enum { CTRL_Z = 0x1a };

struct Stream {
	int handle;
	u8 open; /* 0 while the slot is free */
	u8 writing;
	u8 at_end;
	u8 error;	/* the MS-DOS error code of the first failure, or 0 */
	int pushed;	/* a character given back by the word reader, or -1 */
	unsigned lines; /* line breaks read so far */
	unsigned pos, len;
	u8 buf[STREAM_BUFFER];
};

/* All zero, so that the buffers take no room in the program file. */
static Stream streams[STREAM_COUNT];

Stream *stream_open(const char *path, const char *mode)
{
	Stream *s = 0;
	int handle, err;
	unsigned i;

	for (i = 0; i < STREAM_COUNT; i++)
		if (!streams[i].open) {
			s = &streams[i];
			break;
		}
	if (!s) {
		dos_error = ERROR_TOO_MANY_OPEN_FILES;
		return 0;
	}
	if (mode[0] == 'w')
		err = dos_create(path, &handle);
	else
		err = dos_open(path, &handle);
	if (err) {
		dos_error = err;
		return 0;
	}
	s->handle = handle;
	s->open = 1;
	s->writing = mode[0] == 'w';
	s->at_end = 0;
	s->error = 0;
	s->pushed = -1;
	s->lines = 0;
	s->pos = 0;
	s->len = 0;
	return s;
}

static void flush(Stream *s)
{
	unsigned done = 0;
	int err;

	if (s->len && !s->error) {
		err = dos_write(s->handle, s->buf, s->len, &done);
		if (!err && done != s->len)
			err = ERROR_DISK_FULL;
		s->error = (u8)err;
	}
	s->len = 0;
}

int stream_close(Stream *s)
{
	int err;

	if (!s || !s->open)
		return -1;
	if (s->writing)
		flush(s);
	err = dos_close(s->handle);
	if (s->error)
		err = s->error;
	s->open = 0;
	if (err)
		dos_error = err;
	return err ? -1 : 0;
}

void stream_close_all(void)
{
	unsigned i;

	for (i = 0; i < STREAM_COUNT; i++)
		if (streams[i].open)
			stream_close(&streams[i]);
}

int stream_error(const Stream *s)
{
	return s->error;
}

static int next_byte(Stream *s)
{
	if (s->pos == s->len) {
		unsigned got = 0;

		if (s->at_end)
			return -1;
		int err = dos_read(s->handle, s->buf, STREAM_BUFFER, &got);

		if (err) {
			/* The data end there, and the stream tells the reader it failed. */
			s->at_end = 1;
			s->error = (u8)err;
			return -1;
		}
		if (!got) {
			s->at_end = 1;
			return -1;
		}
		s->pos = 0;
		s->len = got;
	}
	return s->buf[s->pos++];
}

int stream_getc(Stream *s)
{
	int c;

	if (s->writing)
		return -1;
	if (s->pushed >= 0) {
		c = s->pushed;
		s->pushed = -1;
		return c;
	}
	do
		c = next_byte(s);
	while (c == '\r');
	if (c == CTRL_Z) {
		s->at_end = 1;
		s->pos = s->len;
		return -1;
	}
	if (c == '\n')
		s->lines++;
	return c;
}

unsigned stream_line(const Stream *s)
{
	return s->lines + 1 - (s->pushed == '\n');
}

char *stream_gets(char *buf, unsigned size, Stream *s)
{
	unsigned n = 0;
	int c;

	if (size < 2)
		return 0;
	while (n + 1 < size) {
		c = stream_getc(s);
		if (c < 0)
			break;
		buf[n++] = (char)c;
		if (c == '\n')
			break;
	}
	buf[n] = 0;
	return n ? buf : 0;
}

static int is_separator(int c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

int stream_read_word(Stream *s, char *buf, unsigned size)
{
	unsigned n = 0;
	int c;

	do
		c = stream_getc(s);
	while (is_separator(c));
	if (c < 0) {
		if (size)
			buf[0] = 0;
		return -1;
	}
	for (; c >= 0 && !is_separator(c); c = stream_getc(s))
		if (n + 1 < size)
			buf[n++] = (char)c;
	/* The separator that ended the word stays unread, as with "%s". */
	if (c >= 0)
		s->pushed = c;
	if (size)
		buf[n] = 0;
	return 0;
}

static void put_byte(Stream *s, u8 b)
{
	if (s->len == STREAM_BUFFER)
		flush(s);
	s->buf[s->len++] = b;
}

static void put_char(Stream *s, char c)
{
	if (c == '\n')
		put_byte(s, '\r');
	put_byte(s, (u8)c);
}

int stream_puts(Stream *s, const char *text)
{
	if (!s->writing)
		return -1;
	while (*text)
		put_char(s, *text++);
	return s->error ? -1 : 0;
}

struct StreamSink {
	FormatSink sink;
	Stream *stream;
};

static void stream_sink_put(FormatSink *sink, char c)
{
	put_char(((StreamSink *)sink)->stream, c);
}

void stream_printf(Stream *s, const char *fmt, ...)
{
	StreamSink out;
	va_list ap;

	if (!s->writing)
		return;
	out.sink.put = stream_sink_put;
	out.stream = s;
	va_start(ap, fmt);
	format_v(&out.sink, fmt, ap);
	va_end(ap);
}
