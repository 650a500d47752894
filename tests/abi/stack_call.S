/* uint32_t carry_abi_call(const void* function, const void* args, uint32_t bytes,
 *                         uint32_t* result)   -- cdecl
 *
 * Calls `function` with `bytes` bytes copied from `args` as its stack arguments (the
 * first byte of `args` lies lowest, where the first argument goes) and answers how many
 * of those bytes the callee removed from the stack: `bytes` for a correct stdcall
 * callee, 0 for a cdecl one. EAX of the callee goes to *result when result is not null.
 * The stack is restored from the frame whatever the callee removed. */
    .text
    .globl _carry_abi_call
    .p2align 4
_carry_abi_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 16(%ebp), %ecx     /* bytes */
    subl %ecx, %esp
    andl $-16, %esp         /* the callee finds its arguments 16-byte aligned */
    movl 12(%ebp), %esi     /* args */
    movl %esp, %edi
    cld
    rep movsb
    movl %esp, %ebx         /* stack pointer with the arguments in place */
    call *8(%ebp)
    movl 20(%ebp), %edx
    testl %edx, %edx
    jz 1f
    movl %eax, (%edx)
1:
    movl %esp, %eax
    subl %ebx, %eax         /* bytes the callee removed */
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
