/* QIRN board firmware entry point. */
#include "board.h"
#include "../../../../lib/ringbuf.h"
#include "../../../../../lib/util/crc16.h"

uint32_t qirn_tick_count;                 /* common */

static const char banner[] = "QIRN board v1.3 ready\r\n";
static const uint16_t led_pattern[8] = {
    0x0001, 0x0003, 0x0007, 0x000f, 0x001f, 0x003f, 0x007f, 0x00ff
};

uint32_t boot_flags = 0x5a5a0001u;        /* .data */
static uint32_t led_index = 3u;           /* .data */
static uint32_t last_crc;                 /* .bss (static, never common) */
uint32_t error_count = 0u;                /* .bss */

static struct ringbuf rx_ring;            /* .bss */
static uint8_t rx_ring_storage[32];       /* .bss */

volatile uint32_t * const GPIO_OUT = (volatile uint32_t *)0x40010c0cu;

static void led_step(void)
{
    *GPIO_OUT = led_pattern[led_index & 7u];
    led_index++;
}

void SysTick_Handler(void)
{
    qirn_tick_count++;
}

int main(void)
{
    uart_init(115200u);
    timer_init(1000u);
    ringbuf_init(&rx_ring, rx_ring_storage, sizeof rx_ring_storage);
    uart_write(banner);
    if (boot_flags & 1u)
        uart_self_test();
    for (;;) {
        int c = uart_getc();
        if (c >= 0 && !ringbuf_put(&rx_ring, (uint8_t)c))
            error_count++;
        if (timer_elapsed(0u) > 500u) {
            last_crc = crc16_ccitt(rx_ring_storage, sizeof rx_ring_storage);
            if (last_crc == 0u)
                error_count++;
            led_step();
        }
    }
}
