/*
 * The one way to the BIOS and DOS: an interrupt call with the registers in
 * memory. Everything is saved around it and SS:ESP restored from CS, since
 * EXEC may hand back the child's upper register halves, FS and GS, and DOS
 * 2.x even loses SS:SP. The segment is shared (tiny model): DS = ES = SS = CS.
 *
 * void intr(u8 vector, Regs *r), from gcc's 16-bit code: a 32-bit call,
 * the arguments in EAX and EDX (-mregparm=3). Vectors 10h, 16h and 21h.
 */
	.code16
	.text

	/* The offsets of the fields of Regs in intr.h. */
	R_AX = 0
	R_BX = 2
	R_CX = 4
	R_DX = 6
	R_SI = 8
	R_DI = 10
	R_FLAGS = 12

	/*
	 * The same call with garbage in every upper register half and in FS
	 * and GS, as a child may end: RECORD.COM ends so, to show that its
	 * parent survives that.
	 */
	.globl intr_untidy
intr_untidy:
	movl	$0x5a5a0000, %ebx
	movl	%ebx, %ecx
	movl	%ebx, %esi
	movl	%ebx, %edi
	movl	%ebx, %ebp
	orl	%ebx, %eax
	orl	%ebx, %edx
	movw	$0x5a5a, %bx
	movw	%bx, %fs
	movw	%bx, %gs

	.globl intr
intr:
	pushal
	pushw	%ds
	pushw	%es
	pushw	%fs
	pushw	%gs
	movb	%al, %cs:vector
	movw	%dx, %cs:regs
	movw	%dx, %si
	movl	%esp, %cs:saved_esp
	movw	%ss, %cs:saved_ss

	movw	R_AX(%si), %ax
	movw	R_BX(%si), %bx
	movw	R_CX(%si), %cx
	movw	R_DX(%si), %dx
	movw	R_DI(%si), %di
	movw	R_SI(%si), %si
	cmpb	$0x10, %cs:vector
	je	1f
	cmpb	$0x16, %cs:vector
	je	2f
	int	$0x21
	jmp	3f
1:	int	$0x10
	jmp	3f
2:	int	$0x16
3:	movw	%cs:saved_ss, %ss
	movl	%cs:saved_esp, %esp
	cld
	pushfw
	pushw	%si
	movw	%cs:regs, %si
	movw	%ax, %cs:R_AX(%si)
	movw	%bx, %cs:R_BX(%si)
	movw	%cx, %cs:R_CX(%si)
	movw	%dx, %cs:R_DX(%si)
	movw	%di, %cs:R_DI(%si)
	popw	%cs:R_SI(%si)
	popw	%cs:R_FLAGS(%si)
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
regs:
	.word	0
vector:
	.byte	0

	.section .note.GNU-stack, "", @progbits
