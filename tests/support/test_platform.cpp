// Not built yet.
#include "support/test_platform.h"
