#include "support/package_checks.h"
