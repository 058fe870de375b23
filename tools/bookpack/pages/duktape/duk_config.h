/* The configuration of the Duktape compiler that bookpack's script checks use: Debian's (copied
 * into the build tree as duk_config_debian.h) with the changes that make it refuse what the
 * reader's engine refuses and bound what a hostile script can make it do. Scripts are only
 * compiled, never run.
 *
 * Debian's build accepts, and the reader's engine refuses:
 *   - shorthand properties and methods, computed property names, new.target: all behind
 *     DUK_USE_ES6 in the compiler, which is turned off here;
 *   - the exponent operator (DUK_USE_ES7_EXP_OPERATOR) and \u{...} escapes
 *     (DUK_USE_ES6_UNICODE_ESCAPE), turned off;
 *   - binary and 0o octal literals, which no option turns off: the token check finds them.
 * It refuses `let`, which the engine takes: the token check rewrites `let` and `const` to `var`
 * before compiling (the engine parses both as block-scoped declarations; only the parse
 * matters here).
 *
 * Turning DUK_USE_ES6 off also drops the natives of a few built-ins whose table entries the
 * built-in data still names; UnusedNatives.c gives them bodies, never called since nothing runs.
 */
#if !defined(QUIVO_DUK_CONFIG_H_INCLUDED)
#define QUIVO_DUK_CONFIG_H_INCLUDED

#include "duk_config_debian.h"

#undef DUK_USE_ES6
#undef DUK_USE_ES7_EXP_OPERATOR
#undef DUK_USE_ES6_UNICODE_ESCAPE

/* Nesting: each level of the compiler's recursion takes native stack; this bound keeps a
 * script of deeply nested brackets far from the end of a 1 MiB thread stack, while minified
 * bundles nest a few dozen levels. A deeper script is refused as one the parser cannot read. */
#undef DUK_USE_COMPILER_RECLIMIT
#define DUK_USE_COMPILER_RECLIMIT 400
#undef DUK_USE_REGEXP_COMPILER_RECLIMIT
#define DUK_USE_REGEXP_COMPILER_RECLIMIT 400

/* A compile makes little garbage that reference counting does not free at once; the periodic
 * mark-and-sweep would walk the growing heap of a large script again and again. */
#undef DUK_USE_VOLUNTARY_GC

#endif
