// Stand-ins for the script engine's services until the script threads exist: nothing starts.
#include "script/script_services.h"

int BeginIntrudeScript(const char*, const char*) { return 0; }
