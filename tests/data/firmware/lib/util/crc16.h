#ifndef UTIL_CRC16_H
#define UTIL_CRC16_H

#include <stdint.h>

uint16_t crc16_ccitt(const uint8_t *data, uint32_t len);
uint16_t crc16_update(uint16_t crc, uint8_t byte);

#endif
