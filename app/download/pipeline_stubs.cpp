// Stand-ins until the download pipeline is written.
#include "app/download/progress_writer.h"

namespace app {

void handle_progress_timer_tick() {}

}  // namespace app
