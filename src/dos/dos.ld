/* DIEROLL.COM: one 64 KB segment, the image loaded at offset 100h. The
   start-up goes first; the BSS follows the image and is zeroed by it; the
   heap runs from the end of the BSS up to the stack. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The program segment prefix fills the first 100h bytes: at 80h the length
   of the command tail, then its text. */
__command_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /* What the linker makes for position-independent code: nothing here. */
    .unused : { *(.got .got.plt .igot.plt .iplt .rel.*) }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.unused) == 0, "DIEROLL.COM cannot hold position-independent code")
/* The start-up runs no constructors: every global must be constant-initialised. */
ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor, which the start-up does not run")
/* What is left above the BSS is the heap (the 16 KB span buffer) and the stack. */
ASSERT(__bss_end <= 0xA000, "DIEROLL.COM leaves too little of its segment for the heap and the stack")
