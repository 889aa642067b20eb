// The first instructions of DIEROLL.COM. DOS loads the file at offset 100h
// of one segment with CS = DS = ES = SS and SP near the top of the segment;
// the compiled code is 32-bit code with 16-bit addresses, so it needs the
// upper halves of ESP clear, the direction flag clear, a zeroed BSS and an
// initialised FPU before the first C++ call.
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
    calll   dos_start
    // dos_start ends the program through DOS and never returns.
1:  hlt
    jmp     1b

    .section .note.GNU-stack, "", @progbits
