#include "pipeline/renumbering.h"
