// Engine shut-down hooks of the world and scene layers.
#include "audio/spatial/engine_state.h"

void sa_world_shutdown() {}
void sa_scene_shutdown_all() {}

sa_result sa_set_reverb_surface(float, float, float, float) {
  return SA_OK;
}

sa_result sa_set_ceiling_height(float) {
  return SA_ERROR_NOT_INITIALIZED;
}
