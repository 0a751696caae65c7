/* Code page 437: the glyph of each character code, as Unicode. */
#ifndef PLATFORM_CP437_H
#define PLATFORM_CP437_H

extern const unsigned short cp437_glyph[256];

/* Writes the glyph of code c as UTF-8 into out (4 bytes at most); returns the length. */
int cp437_utf8(unsigned char c, char *out);
/* The code whose glyph is u, or -1. */
int cp437_from_unicode(unsigned u);

#endif
