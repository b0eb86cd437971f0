/* Board support for the QIRN test board: shared declarations. */
#ifndef QIRN_BOARD_H
#define QIRN_BOARD_H

#include <stdint.h>

#define QIRN_UART_RX_SIZE 64u

/* Tentative definitions (no initialiser): with -fcommon these become
   common symbols and land in the COMMON input section of .bss. */
extern uint32_t qirn_tick_count;
extern uint8_t qirn_uart_rx_buffer[QIRN_UART_RX_SIZE];
extern uint32_t qirn_uart_rx_overflow_count;

void uart_init(uint32_t baud);
void uart_putc(char c);
void uart_write(const char *s);
int uart_getc(void);
void uart_self_test(void);

void timer_init(uint32_t hz);
uint32_t timer_elapsed(uint32_t since);

#endif
