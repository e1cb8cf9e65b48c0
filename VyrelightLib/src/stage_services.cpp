// Stage services called by the thread code (draining and stopping the pool). The stage module
// replaces these definitions; until stages exist nothing is ever registered, so they do nothing.

#include "vyr/context.h"

void vyr__stage_wait_until_idle(vyr_stage_s* stage) {
}

void vyr__stage_stop_update_thread(vyr_stage_s* stage) {
}
