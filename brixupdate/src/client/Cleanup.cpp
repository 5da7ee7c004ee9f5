// Clean-up of the update workspace. Not written yet: it only logs that.
#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"

namespace brixupdate {

void Updater::cleanup() { impl->log("cleanup: not available yet"); }

}  // namespace brixupdate
