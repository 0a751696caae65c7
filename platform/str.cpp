/* String operations on NUL-terminated 8-bit texts. */
#include "str.h"

unsigned str_len(const char *s)
{
	unsigned n = 0;

	while (s[n])
		n++;
	return n;
}

void str_copy(char *dst, const char *src, unsigned size)
{
	unsigned i = 0;

	if (!size)
		return;
	while (i + 1 < size && src[i]) {
		dst[i] = src[i];
		i++;
	}
	dst[i] = 0;
}

void str_append(char *dst, const char *src, unsigned size)
{
	unsigned n = str_len(dst);

	if (n < size)
		str_copy(dst + n, src, size - n);
}

int str_compare(const char *a, const char *b)
{
	const u8 *p = (const u8 *)a, *q = (const u8 *)b;

	while (*p && *p == *q) {
		p++;
		q++;
	}
	return *p - *q;
}

int to_upper(int c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int is_letter(int c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int is_digit(int c)
{
	return c >= '0' && c <= '9';
}

int str_ncase_compare(const char *a, const char *b, unsigned n)
{
	const u8 *p = (const u8 *)a, *q = (const u8 *)b;

	for (; n; n--, p++, q++) {
		int d = to_upper(*p) - to_upper(*q);

		if (d || !*p)
			return d;
	}
	return 0;
}
