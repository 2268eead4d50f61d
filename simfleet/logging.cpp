#include "simfleet/logging.h"

Q_LOGGING_CATEGORY(lcSimFleet, "simfleet")
