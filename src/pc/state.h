// The program's variables. Every variable the program changes is defined
// with DIEROLL_STATE: the host gives the program these afresh for every run,
// as DOS does when it loads a program (the values they are defined with,
// zeros where none is given). Reading and writing them stays plain.
#pragma once

// Hosted, they are gathered in one section that the host copies back from
// its load-time image before each run. A DOS program gets them from its
// file, so there the marker is empty.
#if defined(DIEROLL_DOS)
#define DIEROLL_STATE
#else
#define DIEROLL_STATE __attribute__((section("dieroll_state")))
#endif
