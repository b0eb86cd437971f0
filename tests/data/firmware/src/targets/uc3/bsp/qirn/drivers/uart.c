/* UART driver of the QIRN board. */
#include "../board.h"

uint8_t qirn_uart_rx_buffer[QIRN_UART_RX_SIZE];   /* common */
uint32_t qirn_uart_rx_overflow_count;             /* common, long name */

#define UART_BASE 0x40013800u
#define UART_SR   (*(volatile uint32_t *)(UART_BASE + 0x00u))
#define UART_DR   (*(volatile uint32_t *)(UART_BASE + 0x04u))
#define UART_BRR  (*(volatile uint32_t *)(UART_BASE + 0x08u))

static const uint32_t baud_divisors[4][2] = {
    { 9600u, 0x1d4cu }, { 19200u, 0x0ea6u },
    { 57600u, 0x04e2u }, { 115200u, 0x0271u },
};
static const char self_test_text[] = "uart self test: 0123456789abcdef\r\n";

uint32_t uart_current_baud = 9600u;  /* .data */
static uint32_t rx_head;             /* .bss */
static uint32_t rx_tail;             /* .bss */

void uart_init(uint32_t baud)
{
    unsigned i;
    for (i = 0; i < 4u; i++) {
        if (baud_divisors[i][0] == baud) {
            UART_BRR = baud_divisors[i][1];
            uart_current_baud = baud;
        }
    }
    rx_head = rx_tail = 0u;
}

void uart_putc(char c)
{
    while ((UART_SR & 0x80u) == 0u)
        ;
    UART_DR = (uint8_t)c;
}

void uart_write(const char *s)
{
    while (*s)
        uart_putc(*s++);
}

int uart_getc(void)
{
    if (UART_SR & 0x20u) {
        uint32_t next = (rx_head + 1u) % QIRN_UART_RX_SIZE;
        if (next == rx_tail) {
            qirn_uart_rx_overflow_count++;
            return -1;
        }
        qirn_uart_rx_buffer[rx_head] = (uint8_t)UART_DR;
        rx_head = next;
    }
    if (rx_tail == rx_head)
        return -1;
    {
        int c = qirn_uart_rx_buffer[rx_tail];
        rx_tail = (rx_tail + 1u) % QIRN_UART_RX_SIZE;
        return c;
    }
}

void uart_self_test(void)
{
    uart_write(self_test_text);
}

/* Never called: removed by --gc-sections in the optimised build. */
void uart_flush_unused(void)
{
    rx_head = rx_tail;
}
