// The launcher's argument list: the program's own path followed by the
// arguments cut from its command line.
#pragma once

#include <windows.h>

// Builds the argument list in one fixed LocalAlloc block: the pointers to
// argument 0 (programPath) and to every argument of commandLine, a null
// pointer, then a copy of each string. *pArgc receives the count, argument 0
// included. Returns NULL (and leaves *pArgc at 0) when the block cannot be
// allocated or its size does not fit the address space. Free with LocalFree.
//
// The command line is cut from left to right: characters of the space class
// (iswctype _SPACE) separate arguments; a double quote switches between
// outside and inside quotes and is removed; space-class characters inside
// quotes stay in the argument; a quoted empty pair is an empty argument.
// Nothing else is special (a backslash is an ordinary character). A NULL
// command line counts as an empty one.
LPWSTR *BuildArgumentList(LPCWSTR programPath, LPCWSTR commandLine, int *pArgc);
