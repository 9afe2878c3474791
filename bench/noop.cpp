// A device program that does nothing: the baseline for the start-up time of
// programs built and linked like camdial.exe.

#include <windows.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd) { return 0; }
