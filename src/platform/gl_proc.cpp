/*
 * Looks up GL entry points through SDL; a null name gives null.
 */
#include "platform/gl_proc.h"

#include <SDL.h>

void* gl_proc_address(const char* name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }
