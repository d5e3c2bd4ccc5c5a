/* The engine's build configuration for track scripts. The platform detection
 * comes from the configuration Debian generated for the amalgamated source it
 * ships; on top of it scripts get what a host of untrusted code needs:
 *   - the interrupt counter and the execution-timeout check, so that a
 *     script that runs too long is stopped with a RangeError wherever it
 *     loops (the host keeps the deadline, script_host.h);
 *   - Math.random from a generator of the heap's own, seeded the same way
 *     in every heap, so that a script makes the same moves in every run;
 * The two hooks are C functions the script host defines. This file is put
 * in front of duktape.c and of every file of ours that includes the
 * engine's header, so that both sides see one configuration. */
#if !defined(LR_DUK_CONFIG_H)
#define LR_DUK_CONFIG_H

#include LR_DUK_BASE_CONFIG

#if defined(__cplusplus)
extern "C" {
#endif
/* Non-zero once the running call has used up its time. */
int lr_duk_exec_timeout(void* udata);
/* A number in [0, 1) from the heap's own generator. */
double lr_duk_random(void* udata);
#if defined(__cplusplus)
}
#endif

#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) lr_duk_exec_timeout((udata))
#undef DUK_USE_GET_RANDOM_DOUBLE
#define DUK_USE_GET_RANDOM_DOUBLE(udata) lr_duk_random((udata))


#endif
