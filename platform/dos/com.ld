/* OCTA.COM: one flat image loaded by DOS at offset 0x100 of its segment.
 * The start-up code comes first, since DOS jumps to the first byte. .bss
 * follows the image and is not part of the file; start.S zeroes it. The
 * stack grows down from the top of the segment towards it.
 *
 * The link writes an ELF file, which objcopy then turns into the flat
 * image: written straight as a binary, the output keeps every input
 * section, and --gc-sections would drop nothing. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __text_end = .;

    .rodata : {
        *(.rodata .rodata.*)
    }

    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }

    /* A flat image has no use for these; debug information of a -g build
     * is dropped here too, and so are the relocation and GOT/PLT sections
     * the ELF link makes (empty: nothing here is position-independent). The link runs with --orphan-handling=error, so a
     * section this script does not name stops the link instead of landing
     * somewhere in the image unnoticed. */
    /DISCARD/ : {
        *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) *(.debug*)
        *(.rel.*) *(.got*) *(.iplt) *(.igot*)
    }
}

/* The stack needs room between the end of .bss and the top of the 64 KiB
 * segment (DOS starts SP at 0xFFFE). */
__stack_room = 0x10000 - __bss_end;
/* The least memory the program runs in, from the segment's start: .bss and
 * 8 KiB of stack above it (start.S refuses to run in less). */
__needed_bytes = __bss_end + 0x2000;
ASSERT(__bss_end <= 0x10000 - 0x2000, "OCTA.COM: code, data and .bss leave less than 8 KiB of stack")
