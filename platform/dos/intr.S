/*
 * The one way to the BIOS and DOS: INT n with every register loaded from a
 * Regs record and handed back in another. Everything of the caller's is
 * saved around it and SS:ESP restored from CS, since EXEC may hand back the
 * child's upper register halves, FS and GS, and DOS 2.x even loses SS:SP.
 * The segment is shared (tiny model): CS = DS = ES = SS on entry.
 *
 * void intr(u8 vector, const Regs *in, Regs *out), from gcc's 16-bit code:
 * a 32-bit call, the arguments in EAX, EDX and ECX (-mregparm=3).
 */
	.code16
	.text

	REGS_SIZE = 44		/* sizeof(Regs) in intr.h: 8 longs, 4 words, EFLAGS */

	.globl intr
intr:
	pushal
	pushw	%ds
	pushw	%es
	pushw	%fs
	pushw	%gs
	pushfl
	/* Any vector: the INT below takes its operand from here. */
	movb	%al, %cs:vector
	jmp	1f			/* a 386 runs what it prefetched: start afresh */
1:	movw	%cx, %cs:out
	movl	%esp, %cs:saved_esp
	movw	%ss, %cs:saved_ss

	/* The record onto the stack, then off it into the registers. */
	subw	$REGS_SIZE, %sp
	movw	%sp, %di
	movw	%dx, %si
	movw	$REGS_SIZE / 2, %cx
	cld
	rep movsw
	popal
	popw	%gs
	popw	%fs
	popw	%es
	popw	%ds
	popfl

	.byte	0xcd			/* INT imm8 */
vector:
	.byte	0

	movw	%cs:saved_ss, %ss
	movl	%cs:saved_esp, %esp
	pushfl
	pushw	%ds
	pushw	%es
	pushw	%fs
	pushw	%gs
	pushal
	/* And from the stack into *out, with the program's own segments. */
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	movw	%sp, %si
	movw	%cs:out, %di
	movw	$REGS_SIZE / 2, %cx
	cld
	rep movsw
	addw	$REGS_SIZE, %sp

	popfl
	popw	%gs
	popw	%fs
	popw	%es
	popw	%ds
	popal
	retl

	.bss
saved_esp:
	.long	0
saved_ss:
	.word	0
out:
	.word	0

	.section .note.GNU-stack, "", @progbits
