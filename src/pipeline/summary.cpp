#include "pipeline/summary.h"
