/*
 * A .COM program: one 64 KB segment, the PSP at 0, the image from 100h, then
 * the zeroed data and the stack, which the start-up code moves here.
 */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/*
 * The deepest call chain (a key read inside a dialogue, with its screen log
 * snapshot and a DOS write) takes about 1.3 KB; the rest is for the BIOS
 * and the hardware interrupts, which run on this stack too.
 */
STACK_SIZE = 0xa00;

SECTIONS
{
	. = 0x100;
	.text : {
		KEEP(*(.start))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	/* Nothing runs constructors or destructors: these must stay empty. */
	.init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
	.fini_array : { *(.fini_array .fini_array.* .dtors .dtors.*) }
	__image_end = .;

	.bss (NOLOAD) : {
		__bss_start = .;
		*(.bss .bss.*)
		*(COMMON)
		__bss_end = .;
	}
	.stack (NOLOAD) : {
		. = ALIGN(16);
		. += STACK_SIZE;
		__stack_top = .;
	}
	/* The paragraphs from the PSP to the top of the stack: what the program keeps. */
	__program_paragraphs = (__stack_top + 15) / 16;

	/DISCARD/ : {
		*(.comment)
		*(.note .note.*)
		*(.eh_frame .eh_frame_hdr)
		*(.got .got.plt .igot.plt .iplt .rel.* .interp .dynsym .dynstr .hash .gnu.hash .dynamic)
	}
}

ASSERT(SIZEOF(.init_array) == 0, "a static object needs a constructor: make it constant data")
ASSERT(SIZEOF(.fini_array) == 0, "a static object needs a destructor")
/*
 * Each program's budget for its .COM file, set where it is built
 * (programs.cmake: the installer 24 KB, the probe 1 KB); make bench-dos
 * prints the figures.
 */
ASSERT(__image_end - 0x100 <= __size_budget,
       "the .COM file is over its size budget (__size_budget in programs.cmake)")
/* Above 64 KB gas truncates addresses silently; a real CPU faults, DOSBox does not. */
ASSERT(__stack_top < 0x10000, "image, data and stack exceed the 64 KB segment")
