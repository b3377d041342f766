#include "xlsx/package_map.h"
