/* serial_probe PORT BYTES [PAUSE_MS]: the Win32 calls the program's serial layer makes, and nothing
 * else: opens \\.\PORT, sets 150 8N1 with no flow control, then writes BYTES one WriteFile at a time,
 * PAUSE_MS (70) apart. It checks the harness and Wine's port mapping without Qt or the program.
 * Says "wrote N" and exits 0; a failed open exits 3, a failed write ("write failed after N error E",
 * the lost port) exits 4. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: serial_probe PORT BYTES [PAUSE_MS]\n");
        return 2;
    }
    DWORD pause = argc > 3 ? (DWORD)atoi(argv[3]) : 70;
    wchar_t name[64];
    swprintf(name, 64, L"\\\\.\\%hs", argv[1]);
    HANDLE port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (port == INVALID_HANDLE_VALUE) {
        printf("open failed error %lu\n", GetLastError());
        return 3;
    }
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        printf("GetCommState failed error %lu\n", GetLastError());
        return 3;
    }
    dcb.BaudRate = 150;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    if (!SetCommState(port, &dcb)) {
        printf("SetCommState failed error %lu\n", GetLastError());
        return 3;
    }
    const char *bytes = argv[2];
    size_t n = strlen(bytes);
    for (size_t i = 0; i < n; ++i) {
        DWORD written = 0;
        if (!WriteFile(port, bytes + i, 1, &written, NULL) || written != 1) {
            printf("write failed after %u error %lu\n", (unsigned)i, GetLastError());
            fflush(stdout);
            return 4;
        }
        if (i + 1 < n)
            Sleep(pause);
    }
    printf("wrote %u\n", (unsigned)n);
    CloseHandle(port);
    return 0;
}
