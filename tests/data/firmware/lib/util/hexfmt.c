/* Hex formatting (archive member of libqirnutil.a; nothing references it,
   so the linker leaves it out). */
#include <stdint.h>

static const char hex_digits[] = "0123456789abcdef";

void hexfmt_u32(char out[9], uint32_t v)
{
    int i;
    for (i = 7; i >= 0; i--) {
        out[i] = hex_digits[v & 0x0fu];
        v >>= 4;
    }
    out[8] = '\0';
}
