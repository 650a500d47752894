/* The two link names of the MSVC-format import library (carrylib.lib) as one object of
 * the classic import form: CarryGetFileSizeEx imports the export GetFileSizeEx by name,
 * and CarrySetCurrentDirectory the export SetCurrentDirectory. The compact import form
 * that llvm-dlltool writes can only import a symbol's own name (or an ordinal), and a
 * symbol named GetFileSizeEx would take the place of kernel32's in a 64-bit host.
 *
 * The object holds an import descriptor of its own with its lookup table, its address
 * table and their terminating zeros in single pieces, so that it is whole whatever
 * order the linker gives the pieces of other import libraries. The address table's
 * slots are the __imp_ symbols; the jumps through them are the functions. */
#if defined(__x86_64__)
#define SLOT(target) .rva target; .long 0
#define END_OF_TABLE .quad 0
#define IMP_SIZE __imp_CarryGetFileSizeEx
#define IMP_DIR __imp_CarrySetCurrentDirectory
#define FN_SIZE CarryGetFileSizeEx
#define FN_DIR CarrySetCurrentDirectory
#define JUMP(slot) jmp *slot(%rip)
#define SLOT_ALIGN 3
#else
#define SLOT(target) .rva target
#define END_OF_TABLE .long 0
#define IMP_SIZE __imp__CarryGetFileSizeEx@52
#define IMP_DIR __imp__CarrySetCurrentDirectory@8
#define FN_SIZE _CarryGetFileSizeEx@52
#define FN_DIR _CarrySetCurrentDirectory@8
#define JUMP(slot) jmp *slot
#define SLOT_ALIGN 2
/* No exception handler in this object: images built with /SAFESEH may take it. */
    .def @feat.00; .scl 3; .type 0; .endef
    .set @feat.00, 1
#endif

    .section .idata$2, "dw"
    .p2align 2
    .rva lookup_table       /* the names to import */
    .long 0                 /* time stamp */
    .long 0                 /* forwarder chain */
    .rva dll_name
    .rva address_table      /* the slots the loader fills */

    .section .idata$4, "dw"
    .p2align SLOT_ALIGN
lookup_table:
    SLOT(name_size)
    SLOT(name_dir)
    END_OF_TABLE

    .section .idata$5, "dw"
    .p2align SLOT_ALIGN
address_table:
    .globl IMP_SIZE
IMP_SIZE:
    SLOT(name_size)
    .globl IMP_DIR
IMP_DIR:
    SLOT(name_dir)
    END_OF_TABLE

    .section .idata$6, "dw"
    .p2align 1
name_size:
    .short 0                /* hint: none */
    .asciz "GetFileSizeEx"
    .p2align 1
name_dir:
    .short 0
    .asciz "SetCurrentDirectory"
    .p2align 1

    .section .idata$7, "dw"
dll_name:
    .asciz "carrylib.dll"

    .text
    .p2align 2
    .globl FN_SIZE
FN_SIZE:
    JUMP(IMP_SIZE)
    .p2align 2
    .globl FN_DIR
FN_DIR:
    JUMP(IMP_DIR)
