// The script engine's header with our build configuration in front of it
// (duk/duk_config.h), as the engine itself was compiled. Include this, never
// <duktape.h> alone.
#pragma once
#include "script/duk/duk_config.h"
#include <duktape.h>
