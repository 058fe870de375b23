/* Bodies for the natives that the built-in table of Debian's Duktape names but that the script
 * checks' configuration (duk_config.h beside this file) compiles out with DUK_USE_ES6. The
 * checks only compile scripts, so none of these is ever called; each refuses as a TypeError if
 * it were. */
#include "duktape.h"

#define QUIVO_UNUSED_NATIVE(name)          \
  duk_ret_t name(duk_context *ctx);        \
  duk_ret_t name(duk_context *ctx) {       \
    (void)ctx;                             \
    return DUK_RET_TYPE_ERROR;             \
  }

QUIVO_UNUSED_NATIVE(duk_bi_math_object_clz32)
QUIVO_UNUSED_NATIVE(duk_bi_math_object_hypot)
QUIVO_UNUSED_NATIVE(duk_bi_math_object_imul)
QUIVO_UNUSED_NATIVE(duk_bi_math_object_sign)
QUIVO_UNUSED_NATIVE(duk_bi_number_check_shared)
QUIVO_UNUSED_NATIVE(duk_bi_object_constructor_assign)
QUIVO_UNUSED_NATIVE(duk_bi_object_constructor_is)
QUIVO_UNUSED_NATIVE(duk_bi_string_constructor_from_code_point)
QUIVO_UNUSED_NATIVE(duk_bi_string_prototype_includes)
QUIVO_UNUSED_NATIVE(duk_bi_string_prototype_repeat)
QUIVO_UNUSED_NATIVE(duk_bi_string_prototype_startswith_endswith)
