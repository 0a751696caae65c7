/* String operations on NUL-terminated 8-bit texts. */
#ifndef PLATFORM_STR_H
#define PLATFORM_STR_H

#include "types.h"

unsigned str_len(const char *s);
/* Copies at most size - 1 characters and always terminates (size > 0). */
void str_copy(char *dst, const char *src, unsigned size);
/* Appends within a buffer of size bytes, cutting what does not fit. */
void str_append(char *dst, const char *src, unsigned size);
int str_compare(const char *a, const char *b);
/* Compares at most n characters, ASCII letters without regard to case. */
int str_ncase_compare(const char *a, const char *b, unsigned n);
int to_upper(int c);
int is_letter(int c);
int is_digit(int c);

#endif
