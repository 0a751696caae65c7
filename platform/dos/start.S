/*
 * Where DOS enters a .COM program (CS = DS = ES = SS = the PSP, IP = 100h):
 * the processor and memory checks, the stack, zeroed data, then dos_start.
 */
#include "../exit_codes.h"

	.code16
	.section .start, "ax"
	.globl _start
_start:
	/*
	 * Until the 386 is known only 8086 instructions may run. An 8086
	 * keeps flags bits 12-15 set, a 286 in real mode keeps them clear.
	 */
	pushfw
	popw	%ax
	andw	$0x0fff, %ax
	pushw	%ax
	popfw
	pushfw
	popw	%ax
	andw	$0xf000, %ax
	cmpw	$0xf000, %ax
	je	no_386
	orw	$0xf000, %ax
	pushw	%ax
	popfw
	pushfw
	popw	%ax
	testw	$0xf000, %ax
	jz	no_386

	/* The block DOS gave ends at the segment stored at PSP:2. */
	movw	2, %ax
	movw	%cs, %bx
	subw	%bx, %ax
	cmpw	$__program_paragraphs, %ax
	jb	no_memory

	/* gcc's code addresses the stack through ESP: its upper half must be 0. */
	movl	$__stack_top, %esp
	cld
	/* DOS does not clear memory: a program started again finds old data. */
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	calll	dos_start

no_386:
	movw	$msg_386, %dx
	jmp	fail
no_memory:
	movw	$msg_memory, %dx
fail:
	movb	$0x09, %ah		/* DOS 09h: write $-terminated string */
	int	$0x21
	movw	$(0x4c00 | EXIT_CANNOT_START), %ax	/* DOS 4Ch: end with the code */
	int	$0x21

msg_386:
	.ascii	"This program needs a 386 or later processor.\r\n$"
msg_memory:
	.ascii	"Not enough memory to run this program.\r\n$"

	.section .note.GNU-stack, "", @progbits
