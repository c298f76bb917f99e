#include "API/PendingComponents.h"

#include <unistd.h>

#include "Segment/Engine.h"
#include "foundation/LastError.h"
