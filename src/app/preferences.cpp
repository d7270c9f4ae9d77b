#include "app/preferences.h"

#include "app/app_host.h"

namespace app {

bool runPreferences(AppHost&, Settings&) { return false; }

}  // namespace app
