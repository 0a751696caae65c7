// Fuzzes the formatter against the C library's snprintf over the conversions both know.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../platform/format.h"

/*
 * The input is a small program: the first byte sizes the buffer, a byte of
 * F0h and up starts the next conversion (its low bits pick a width), any
 * other byte but '%' and NUL is a literal. Conversions come in the fixed
 * order string, character, number, so one well-typed call serves every input.
 */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const char *const kinds[] = {"s", "c", "d"};
	std::string fmt;
	unsigned conversions = 0, bufsize;
	char ours[128], theirs[1024];

	if (size < 1)
		return 0;
	bufsize = data[0] % (sizeof(ours) + 1);
	for (size_t i = 1; i < size && conversions < 9; i++) {
		uint8_t b = data[i];

		if (b >= 0xf0) {
			unsigned width = b & 7;
			const char *kind = kinds[conversions % 3];

			fmt += '%';
			if (b & 8) {
				fmt += "%"; /* a literal percent sign */
				continue;
			}
			if (width && *kind == 'd')
				fmt += '0';
			if (width)
				fmt += std::to_string(width);
			fmt += kind;
			conversions++;
		} else if (b != '%' && b != 0) {
			fmt += (char)b;
		}
	}

	const char *s1 = "C:", *s2 = "", *s3 = "\\MRV\\GIF\\TEXTURES";
	memset(ours, 0x5a, sizeof(ours));
	unsigned n = format(ours, bufsize, fmt.c_str(), s1, 'x', -2147483647 - 1, s2, 'Y', 7, s3,
			    '~', 1234567);
	int want = snprintf(theirs, sizeof(theirs), fmt.c_str(), s1, 'x', -2147483647 - 1, s2, 'Y',
			    7, s3, '~', 1234567);

	if (bufsize == 0) {
		if (n != 0 || ours[0] != 0x5a)
			abort();
		return 0;
	}
	unsigned fits = (unsigned)want < bufsize ? (unsigned)want : bufsize - 1;
	if (n != fits || memcmp(ours, theirs, fits) || ours[fits] != 0)
		abort();
	for (unsigned i = bufsize; i < sizeof(ours); i++)
		if (ours[i] != 0x5a)
			abort();
	return 0;
}
