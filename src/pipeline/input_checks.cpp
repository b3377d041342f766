#include "pipeline/input_checks.h"
