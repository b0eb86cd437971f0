/* Byte ring buffer shared by several boards. */
#ifndef RINGBUF_H
#define RINGBUF_H

#include <stdint.h>

struct ringbuf {
    uint8_t *buf;
    uint32_t size;
    uint32_t head;
    uint32_t tail;
};

void ringbuf_init(struct ringbuf *rb, uint8_t *storage, uint32_t size);
int ringbuf_put(struct ringbuf *rb, uint8_t byte);
int ringbuf_get(struct ringbuf *rb);

#endif
