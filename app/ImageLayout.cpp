// The static executable's last section of code and last section of constants (placed by
// ImageLayout.ld). Each is padded up to a 2 MiB boundary, so that the segment it ends fills whole
// 2 MiB pages: the C and C++ libraries' code and constants, which every run uses, lie in those last
// pages. A section made only by the linker script would be writable; these give the padding the
// permissions of the segment it ends (code: read and execute; constants: read only).
__asm__(".section quorlan_code_end,\"ax\",@progbits\n"
        ".byte 0xcc\n"
        ".previous\n"
        ".section quorlan_constants_end,\"a\",@progbits\n"
        ".byte 0\n"
        ".previous\n");
