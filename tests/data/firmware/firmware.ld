/* Linker script of the QIRN test firmware (Cortex-M3, 64K flash, 20K RAM).
   No symbol assignment stands at the start of .text, .rodata, .data or .bss:
   the boundary symbols are defined after the sections instead. */
ENTRY(Reset_Handler)

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 64K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 20K
}

_estack = ORIGIN(RAM) + LENGTH(RAM);

SECTIONS
{
  .isr_vector :
  {
    . = ALIGN(4);
    KEEP(*(.isr_vector))
    . = ALIGN(4);
  } > FLASH

  .text :
  {
    *(.text)
    *(.text*)
    . = ALIGN(4);
  } > FLASH

  .ARM.exidx :
  {
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
  } > FLASH

  .rodata :
  {
    *(.rodata)
    *(.rodata*)
    . = ALIGN(4);
  } > FLASH

  .data :
  {
    *(.data)
    *(.data*)
    . = ALIGN(4);
  } > RAM AT > FLASH

  .bss :
  {
    *(.bss)
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
  } > RAM

  _sidata = LOADADDR(.data);
  _sdata = ADDR(.data);
  _edata = ADDR(.data) + SIZEOF(.data);
  _sbss = ADDR(.bss);
  _ebss = ADDR(.bss) + SIZEOF(.bss);
  /* make-maps replaces the next line with a /DISCARD/ output section for
     .comment in its -O0 build. */
  /* DISCARD-COMMENT */
}
