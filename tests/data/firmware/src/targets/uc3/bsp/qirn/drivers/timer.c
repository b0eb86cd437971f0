/* Tick timer of the QIRN board. */
#include "../board.h"

#define SYST_CSR (*(volatile uint32_t *)0xe000e010u)
#define SYST_RVR (*(volatile uint32_t *)0xe000e014u)

static const uint32_t core_clock_hz = 72000000u;
uint32_t timer_reload;                /* common */

void timer_init(uint32_t hz)
{
    timer_reload = core_clock_hz / hz - 1u;
    SYST_RVR = timer_reload;
    SYST_CSR = 7u;
}

uint32_t timer_elapsed(uint32_t since)
{
    return qirn_tick_count - since;
}
