// GL extension entry points by name, from the window's GL binding. Needs a
// current context. The binding may answer with a pointer even for names the
// driver does not know: call an entry point only when the extension that
// provides it is listed by the driver.
#pragma once

void* gl_proc_address(const char* name);
