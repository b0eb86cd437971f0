/* Byte ring buffer shared by several boards (not part of the QIRN BSP). */
#include "ringbuf.h"

uint32_t ringbuf_drops;                   /* common, outside the BSP */
static const char ringbuf_tag[] = "ringbuf";
const char *ringbuf_name = ringbuf_tag;   /* .data */
static uint32_t ringbuf_instances;        /* .bss */

void ringbuf_init(struct ringbuf *rb, uint8_t *storage, uint32_t size)
{
    rb->buf = storage;
    rb->size = size;
    rb->head = rb->tail = 0u;
    ringbuf_instances++;
}

int ringbuf_put(struct ringbuf *rb, uint8_t byte)
{
    uint32_t next = (rb->head + 1u) % rb->size;
    if (next == rb->tail) {
        ringbuf_drops++;
        return 0;
    }
    rb->buf[rb->head] = byte;
    rb->head = next;
    return 1;
}

int ringbuf_get(struct ringbuf *rb)
{
    int byte;
    if (rb->head == rb->tail)
        return -1;
    byte = rb->buf[rb->tail];
    rb->tail = (rb->tail + 1u) % rb->size;
    return byte;
}
