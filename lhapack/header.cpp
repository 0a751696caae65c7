/* Entry headers of levels 0, 1 and 2, written field by field as the format lays them out. */
#include "header.h"
#include "../platform/platform.h"

struct Out {
	u8 *bytes;
	unsigned n;
};

static void put(Out *o, u8 b)
{
	o->bytes[o->n++] = b;
}

static void put_le(Out *o, u32 v, unsigned bytes)
{
	while (bytes--) {
		put(o, (u8)v);
		v >>= 8;
	}
}

static void put_text(Out *o, const char *s, unsigned n)
{
	while (n--)
		put(o, (u8)*s++);
}

static void set_le(u8 *at, u32 v, unsigned bytes)
{
	while (bytes--) {
		*at++ = (u8)v;
		v >>= 8;
	}
}

/* Gives where the last component of path begins. */
static unsigned name_start(const char *path)
{
	unsigned i, start = 0;

	for (i = 0; path[i]; i++)
		if (path[i] == '\\')
			start = i + 1;
	return start;
}

static unsigned length(const char *s)
{
	unsigned n = 0;

	while (s[n])
		n++;
	return n;
}

/* Writes the directory extension's body: each part of path's first n bytes, ended by 0xFF. */
static void put_directory(Out *o, const char *path, unsigned n)
{
	unsigned i;

	for (i = 0; i < n; i++)
		put(o, path[i] == '\\' ? (u8)LZH_DIRECTORY_SEPARATOR : (u8)path[i]);
	if (n && path[n - 1] != '\\')
		put(o, LZH_DIRECTORY_SEPARATOR);
}

/* Writes the fields every level begins with, at their offsets after the first two bytes. */
static void put_common(Out *o, const EntryHeader *e, u32 packed, u32 stamp)
{
	u8 *b = o->bytes;
	unsigned i;

	for (i = 0; i < 5; i++)
		b[LZH_METHOD_AT + i] = (u8)e->method[i];
	set_le(b + LZH_PACKED_AT, packed, 4);
	set_le(b + LZH_ORIGINAL_AT, e->original, 4);
	set_le(b + LZH_STAMP_AT, stamp, 4);
	b[LZH_ATTRIBUTE_AT] = e->attribute;
	b[LZH_LEVEL_AT] = e->level;
	o->n = LZH_BASE_SIZE;
}

/* Levels 0 and 1 begin with their size and a checksum over everything after these two bytes. */
static void close_level01(Out *o)
{
	unsigned i;
	u8 sum = 0;

	for (i = 2; i < o->n; i++)
		sum = (u8)(sum + o->bytes[i]);
	o->bytes[0] = (u8)(o->n - 2);
	o->bytes[1] = sum;
}

static unsigned level0(const EntryHeader *e, Out *o)
{
	unsigned n = length(e->path), dir = e->directory;
	u32 stamp = (u32)e->date << 16 | e->time;

	put_common(o, e, e->packed, stamp);
	/* The name holds the whole path; a directory's ends with its separator. */
	put(o, (u8)(n + dir));
	put_text(o, e->path, n);
	if (dir)
		put(o, '\\');
	put_le(o, e->crc, 2);
	close_level01(o);
	return o->n;
}

static unsigned level1(const EntryHeader *e, Out *o)
{
	unsigned start = e->directory ? length(e->path) : name_start(e->path);
	unsigned name = length(e->path) - start, ext = 0;

	/* The directory extension, when there is one, counts as packed data at this level. */
	if (start)
		ext = 3 + start + (e->path[start - 1] != '\\');
	put_common(o, e, e->packed + ext, (u32)e->date << 16 | e->time);
	put(o, (u8)name);
	put_text(o, e->path + start, name);
	put_le(o, e->crc, 2);
	put(o, LZH_OS_MSDOS);
	put_le(o, ext, 2);
	close_level01(o);
	if (ext) {
		put(o, EXT_DIRECTORY);
		put_directory(o, e->path, start);
		put_le(o, 0, 2);
	}
	return o->n;
}

static unsigned level2(const EntryHeader *e, Out *o)
{
	unsigned start = e->directory ? length(e->path) : name_start(e->path);
	unsigned name = length(e->path) - start, crc_at;
	u32 size;

	put_common(o, e, e->packed, lzh_unix_time(e->date, e->time));
	put_le(o, e->crc, 2);
	put(o, LZH_OS_MSDOS);
	put_le(o, 5, 2);
	put(o, EXT_COMMON);
	crc_at = o->n;
	put_le(o, 0, 2);
	put_le(o, 3 + name, 2);
	put(o, EXT_NAME);
	put_text(o, e->path + start, name);
	if (start) {
		put_le(o, 3 + start + (e->path[start - 1] != '\\'), 2);
		put(o, EXT_DIRECTORY);
		put_directory(o, e->path, start);
	}
	put_le(o, 0, 2);
	/* A size whose low byte is 0 would read as the end of the archive, so a pad byte follows. */
	if (!(o->n & 0xff))
		put(o, 0);
	size = o->n;
	set_le(o->bytes, size, 2);
	set_le(o->bytes + crc_at, crc16(0, o->bytes, (u16)size), 2);
	return o->n;
}

unsigned header_write(const EntryHeader *e, u8 *out)
{
	Out o = {out, 0};

	if (e->level == 0)
		return level0(e, &o);
	if (e->level == 1)
		return level1(e, &o);
	return level2(e, &o);
}
