/* CRC-16/CCITT, table driven (archive member of libqirnutil.a). */
#include "crc16.h"

static const uint16_t crc16_nibble_table[16] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50a5, 0x60c6, 0x70e7,
    0x8108, 0x9129, 0xa14a, 0xb16b, 0xc18c, 0xd1ad, 0xe1ce, 0xf1ef,
};
uint16_t crc16_seed = 0xffffu;            /* .data */
uint32_t crc16_calls;                     /* common, from the archive */

uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    crc = (uint16_t)((crc << 4) ^ crc16_nibble_table[((crc >> 12) ^ (byte >> 4)) & 0x0fu]);
    crc = (uint16_t)((crc << 4) ^ crc16_nibble_table[((crc >> 12) ^ (byte & 0x0fu)) & 0x0fu]);
    return crc;
}

uint16_t crc16_ccitt(const uint8_t *data, uint32_t len)
{
    uint16_t crc = crc16_seed;
    crc16_calls++;
    while (len--)
        crc = crc16_update(crc, *data++);
    return crc;
}
