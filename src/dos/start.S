// The first instructions of DIEROLL.COM. DOS loads the file at offset 100h
// of one segment with CS = DS = ES = SS and SP near the top of the segment;
// the compiled code is 32-bit code with 16-bit addresses, so it needs the
// upper halves of ESP clear, the direction flag clear, a zeroed BSS and an
// initialised FPU before the first C++ call. The FPU rounds to double
// precision (53 bits) rather than its default 64: the program's floating
// point is double arithmetic, so a 387 then gives the sums, products,
// quotients and square roots every other platform gives.
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    movzwl  %sp, %esp
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    fninit
    fldcw   double_precision
    calll   dos_start
    // dos_start ends the program through DOS and never returns.
1:  hlt
    jmp     1b

    // Control word: all exceptions masked, round to nearest, 53-bit precision.
double_precision:
    .word   0x027F

    .section .note.GNU-stack, "", @progbits
